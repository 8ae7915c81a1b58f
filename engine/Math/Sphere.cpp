#include "engine/Math/Sphere.h"

#include "engine/Math/Plane.h"
#include "engine/Math/Ray.h"

#include <cmath>

namespace vl::math
{
	bool Sphere::InsidePlane(const Plane& plane) const noexcept
	{
		const float distance = plane.Dot(center);
		return distance >= 0.0f || radius > std::fabs(distance);
	}

	std::optional<Vector3> Sphere::Intersect(const Ray& ray) const noexcept
	{
		const Vector3 direction = ray.direction.Normal();
		const Vector3 m = ray.origin - center;
		const float b = m.Dot(direction);
		const float c = m.Dot(m) - radius * radius;
		// Origin outside and pointing away.
		if (c > 0.0f && b > 0.0f)
			return std::nullopt;
		const float discriminant = b * b - c;
		if (discriminant < 0.0f)
			return std::nullopt;
		float t = -b - std::sqrt(discriminant);
		if (t < 0.0f)
			t = 0.0f;
		return ray.origin + direction * t;
	}
}
