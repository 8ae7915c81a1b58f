#pragma once
// A triangle as a volume: its corners A, B, C in winding order and the unit
// normal of (B - A) × (C - A), zero for a degenerate triangle.

#include "engine/Math/Volume.h"

namespace vl::math
{
	class Triangle final : public BaseVolume
	{
	public:
		// All corners and the normal zero.
		Triangle() noexcept;
		Triangle(const Vector3& a, const Vector3& b, const Vector3& c) noexcept;

		const Vector3& GetA() const noexcept { return m_a; }
		const Vector3& GetB() const noexcept { return m_b; }
		const Vector3& GetC() const noexcept { return m_c; }
		const Vector3& GetNormal() const noexcept { return m_normal; }

		// The length of the per-axis maximum of the corners' absolute values.
		float MaxExtents() const override;
		// The ray-triangle test: the ray's line against the triangle, with hits
		// behind the origin reported too; a ray closer to parallel than
		// |det| < 0.0001 misses.
		bool Intersect(const Ray& ray, Vector3* hit) const override;

	private:
		Vector3 m_a;
		Vector3 m_b;
		Vector3 m_c;
		Vector3 m_normal;
	};
}
