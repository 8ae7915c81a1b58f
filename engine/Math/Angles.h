#pragma once
// Angle helpers. The math library works in radians; scripts and the
// quaternion Euler conversions speak degrees.

#include "engine/Math/Vector3.h"

#include <bit>
#include <cstdint>
#include <utility>

namespace vl::math
{
	// The single-precision factors, fixed by their bits: the degree factor is
	// one unit in the last place below the float nearest to 180/π, so that
	// radToDeg(3.1415927f) is exactly 180.
	inline constexpr float DegToRadFactor = std::bit_cast<float>(std::uint32_t(0x3C8EFA35));
	inline constexpr float RadToDegFactor = std::bit_cast<float>(std::uint32_t(0x42652EE0));

	constexpr float degToRad(float degrees) noexcept { return degrees * DegToRadFactor; }
	constexpr float radToDeg(float radians) noexcept { return radians * RadToDegFactor; }

	// 1 / tan(x) in single precision.
	float cotan(float x) noexcept;
	// (sin x, cos x) in single precision.
	std::pair<float, float> sinCos(float x) noexcept;

	Vector3 toDegVector(Vector3 radians) noexcept;
	Vector3 toRadVector(Vector3 degrees) noexcept;
}
