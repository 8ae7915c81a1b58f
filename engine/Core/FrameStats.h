#pragma once
// The game loop's frame statistics, as the engine hands them out.

#include <cstdint>

namespace vl::core
{
	struct FrameStats
	{
		// Not maintained by the loop.
		std::uint32_t reserved = 0;
		// Frames counted over the last half second or more.
		std::int32_t framesPerSecond = 0;
		// Seconds of the last tick.
		float lastTickDuration = 0.0f;
		// Mean seconds per tick over the last 0.1 s or more of ticks.
		float averageTickDuration = 0.0f;
	};
}
