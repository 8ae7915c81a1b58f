#pragma once
// Wrapping into a range and snapping to a grid, for Int and Float values.
//
// wrap(val, lower, upper) counts both bounds (n = upper - lower + 1, also
// for floats, whose results lie in [lower, upper + 1)); the integer forms
// need n != 0 and are computed without signed overflow (the result is the
// exact value reduced to 32 bits). roundToGrid and floorToGrid of integers
// truncate toward zero to a multiple of grid (grid != 0); the float forms
// round to nearest (halfway away from zero) and down, by IEEE rules for any grid.

#include <cstdint>

namespace vl::math
{
	std::int32_t wrap(std::int32_t val, std::int32_t lower, std::int32_t upper) noexcept;
	float wrap(float val, float lower, float upper) noexcept;

	std::int32_t roundToGrid(std::int32_t val, std::int32_t grid) noexcept;
	float roundToGrid(float val, float grid) noexcept;

	std::int32_t floorToGrid(std::int32_t val, std::int32_t grid) noexcept;
	float floorToGrid(float val, float grid) noexcept;
}
