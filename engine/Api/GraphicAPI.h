#pragma once
// Which graphics interface the engine library was built on.

#include <cstdint>

namespace vl
{
	enum class GraphicAPI : std::uint8_t
	{
		DX11 = 1,
	};

	// For programs that link the engine; the engine itself never asks.
	GraphicAPI getUsedAPI() noexcept;
}
