#include "engine/Math/Frustum.h"

#include "engine/Math/Matrix.h"

namespace vl::math
{
	void Frustum::CalculateFrustum(const Matrix& m) noexcept
	{
		const Vector4 c1(m.m11, m.m21, m.m31, m.m41);
		const Vector4 c2(m.m12, m.m22, m.m32, m.m42);
		const Vector4 c3(m.m13, m.m23, m.m33, m.m43);
		const Vector4 c4(m.m14, m.m24, m.m34, m.m44);
		const Vector4 combinations[6] = {c3, c4 - c3, c4 + c1, c4 - c1, c4 + c2, c4 - c2};
		for (int i = 0; i < 6; ++i)
		{
			m_planes[i].Set(combinations[i].x, combinations[i].y, combinations[i].z, combinations[i].w);
			m_planes[i].Normalize();
		}
	}

	bool Frustum::DotInside(Vector3 point, float limit) const noexcept
	{
		for (const Plane& plane : m_planes)
			if (!(plane.Dot(point) >= limit))
				return false;
		return true;
	}
}
