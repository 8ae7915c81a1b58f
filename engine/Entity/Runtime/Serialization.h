#pragma once

#include <cstdint>

namespace vl::ecs
{
	// How save states keep an entity.
	enum class Serialization : std::uint8_t
	{
		None = 0,
		CurrentScene = 1,
		Global = 2,
	};
}
