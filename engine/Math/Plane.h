#pragma once
// A plane a x + b y + c z + d = 0: its normal (a, b, c), of unit length only
// after the operations that say so, and the constant term d. For a unit
// normal, Dot is the signed distance, positive on the side the normal points to.

#include "engine/Math/Vector3.h"

#include <optional>

namespace vl::math
{
	struct Ray;

	struct Plane
	{
		float a = 0.0f;
		float b = 0.0f;
		float c = 0.0f;
		float d = 0.0f;

		constexpr Plane() noexcept = default;
		// The plane through the point with the normal as given (not normalised).
		constexpr Plane(const Vector3& normal, const Vector3& point) noexcept : a(normal.x), b(normal.y), c(normal.z), d(-normal.Dot(point)) {}
		// Normalises (a, b, c) when its length is not 0; d stays as given and
		// becomes the constant term of the unit normal.
		Plane(float aValue, float bValue, float cValue, float dValue) noexcept;

		constexpr void Set(const Vector3& normal, const Vector3& point) noexcept { *this = Plane(normal, point); }
		// Stores the four values unchanged.
		constexpr void Set(float aValue, float bValue, float cValue, float dValue) noexcept
		{
			a = aValue;
			b = bValue;
			c = cValue;
			d = dValue;
		}

		constexpr float Dot(const Vector3& p) const noexcept { return a * p.x + b * p.y + c * p.z + d; }

		// Scales all four values to a unit normal; a zero normal makes the
		// whole plane (0, 0, 0, 0).
		void Normalize() noexcept;

		// The point where the infinite line through p0 and p1 meets the plane,
		// beyond the two points as well; none when the line is parallel.
		std::optional<Vector3> IntersectLine(const Vector3& p0, const Vector3& p1) const noexcept;
		// The point where the ray's line meets the plane, behind its origin as
		// well; none when |normal · direction| <= 0.001.
		std::optional<Vector3> RayIntersect(const Ray& ray) const noexcept;
	};
}
