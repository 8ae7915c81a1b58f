#pragma once
// A sphere: its centre and radius.

#include "engine/Math/Vector3.h"

#include <optional>

namespace vl::math
{
	struct Plane;
	struct Ray;

	struct Sphere
	{
		Vector3 center;
		float radius = 0.0f;

		constexpr Sphere() noexcept = default;
		constexpr Sphere(float x, float y, float z, float radiusValue) noexcept : center(x, y, z), radius(radiusValue) {}
		constexpr Sphere(const Vector3& centerValue, float radiusValue) noexcept : center(centerValue), radius(radiusValue) {}

		constexpr Vector3 GetCenter() const noexcept { return center; }

		// True when the sphere lies at least partly on the side the plane's
		// normal points to (false for a NaN distance).
		bool InsidePlane(const Plane& plane) const noexcept;
		// The first point of the sphere along the ray (the origin itself when it
		// lies inside); none when the ray misses or points away.
		std::optional<Vector3> Intersect(const Ray& ray) const noexcept;
	};
}
