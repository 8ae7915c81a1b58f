#pragma once
// The target a binary save is made for, handed to every binary save hook.
// The core's writers write the same data for every target.

#include <cstdint>

namespace vl::core
{
	enum class BuildTarget : std::uint8_t
	{
	};
}
