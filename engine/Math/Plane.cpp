#include "engine/Math/Plane.h"

#include "engine/Math/Ray.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vl::math
{
	namespace
	{
		// Rays closer to parallel than this (|n · direction|, float bits
		// 0x3A83126F) miss the plane.
		constexpr float ParallelLimit = std::bit_cast<float>(std::uint32_t(0x3A83126F));
	}

	Plane::Plane(float aValue, float bValue, float cValue, float dValue) noexcept : a(aValue), b(bValue), c(cValue), d(dValue)
	{
		const Vector3 normal = Vector3(a, b, c).Normalize();
		a = normal.x;
		b = normal.y;
		c = normal.z;
	}

	void Plane::Normalize() noexcept
	{
		const float length = Vector3(a, b, c).Length();
		if (length == 0.0f)
		{
			*this = Plane();
			return;
		}
		a /= length;
		b /= length;
		c /= length;
		d /= length;
	}

	std::optional<Vector3> Plane::IntersectLine(const Vector3& p0, const Vector3& p1) const noexcept
	{
		const Vector3 normal(a, b, c);
		const Vector3 direction = p1 - p0;
		const float denominator = normal.Dot(direction);
		if (denominator == 0.0f)
			return std::nullopt;
		return p0 - direction * ((normal.Dot(p0) + d) / denominator);
	}

	std::optional<Vector3> Plane::RayIntersect(const Ray& ray) const noexcept
	{
		const Vector3 normal(a, b, c);
		const float denominator = normal.Dot(ray.direction);
		if (std::fabs(denominator) <= ParallelLimit)
			return std::nullopt;
		const float t = -(normal.Dot(ray.origin) + d) / denominator;
		return ray.origin + ray.direction * t;
	}
}
