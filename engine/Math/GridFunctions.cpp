#include "engine/Math/GridFunctions.h"

#include <cmath>

namespace vl::math
{
	std::int32_t wrap(std::int32_t val, std::int32_t lower, std::int32_t upper) noexcept
	{
		// 64 bits hold every intermediate value of 32-bit inputs.
		const std::int64_t count = std::int64_t(upper) - lower + 1;
		const std::int64_t wrapped = val >= lower ? lower + (std::int64_t(val) - lower) % count
												   : lower + (count - (std::int64_t(lower) - val) % count) % count;
		return static_cast<std::int32_t>(wrapped);
	}

	float wrap(float val, float lower, float upper) noexcept
	{
		const float count = upper - lower + 1.0f;
		if (val < lower)
			val += (std::floor((lower - val) / count) + 1.0f) * count;
		return std::fmod(val - lower, count) + lower;
	}

	std::int32_t roundToGrid(std::int32_t val, std::int32_t grid) noexcept
	{
		return static_cast<std::int32_t>(std::int64_t(val) - std::int64_t(val) % grid);
	}

	float roundToGrid(float val, float grid) noexcept { return std::round(val / grid) * grid; }

	std::int32_t floorToGrid(std::int32_t val, std::int32_t grid) noexcept { return roundToGrid(val, grid); }

	float floorToGrid(float val, float grid) noexcept { return std::floor(val / grid) * grid; }
}
