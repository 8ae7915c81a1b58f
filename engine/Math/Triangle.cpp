#include "engine/Math/Triangle.h"

#include "engine/Math/Ray.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vl::math
{
	namespace
	{
		// |det| below this (float bits 0x38D1B717) counts as parallel.
		constexpr float ParallelLimit = std::bit_cast<float>(std::uint32_t(0x38D1B717));
	}

	Triangle::Triangle() noexcept : BaseVolume(Vector3(), Volumes::Triangle) {}

	Triangle::Triangle(const Vector3& a, const Vector3& b, const Vector3& c) noexcept
		: BaseVolume(Vector3(), Volumes::Triangle), m_a(a), m_b(b), m_c(c), m_normal((b - a).Cross(c - a).Normal())
	{
	}

	float Triangle::MaxExtents() const { return m_a.Abs().Max(m_b.Abs()).Max(m_c.Abs()).Length(); }

	bool Triangle::Intersect(const Ray& ray, Vector3* hit) const
	{
		const Vector3 edge1 = m_b - m_a;
		const Vector3 edge2 = m_c - m_a;
		const Vector3 p = ray.direction.Cross(edge2);
		const float determinant = edge1.Dot(p);
		if (std::fabs(determinant) < ParallelLimit)
			return false;
		const float inverse = 1.0f / determinant;
		const Vector3 s = ray.origin - m_a;
		const float u = s.Dot(p) * inverse;
		if (u < 0.0f || u > 1.0f)
			return false;
		const Vector3 q = s.Cross(edge1);
		const float v = ray.direction.Dot(q) * inverse;
		if (v < 0.0f || u + v > 1.0f)
			return false;
		if (hit)
			*hit = ray.origin + ray.direction * (edge2.Dot(q) * inverse);
		return true;
	}
}
