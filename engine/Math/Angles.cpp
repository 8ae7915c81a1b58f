#include "engine/Math/Angles.h"

#include <cmath>

namespace vl::math
{
	float cotan(float x) noexcept { return 1.0f / std::tan(x); }

	std::pair<float, float> sinCos(float x) noexcept { return {std::sin(x), std::cos(x)}; }

	Vector3 toDegVector(Vector3 radians) noexcept { return {radToDeg(radians.x), radToDeg(radians.y), radToDeg(radians.z)}; }

	Vector3 toRadVector(Vector3 degrees) noexcept { return {degToRad(degrees.x), degToRad(degrees.y), degToRad(degrees.z)}; }
}
