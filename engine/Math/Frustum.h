#pragma once
// A view frustum: six planes with their normals pointing inwards, in the
// order near, far, left, right, bottom, top.

#include "engine/Math/Plane.h"
#include "sdk/System/ArrayView.h"

#include <cstdint>

namespace vl::math
{
	struct Matrix;

	class Frustum
	{
	public:
		// The planes of a combined view-projection matrix (the left-handed
		// projections with depth 0 to 1), each normalised; a plane whose column
		// combination is zero becomes (0, 0, 0, 0).
		void CalculateFrustum(const Matrix& m) noexcept;

		// False as soon as a plane's Dot of the point is below the limit (or
		// NaN). Limit 0 tests the point; -r accepts every sphere of radius r
		// that reaches into the frustum.
		bool DotInside(Vector3 point, float limit) const noexcept;

		sys::ArrayView<const Plane, std::uint64_t> GetPlanes() const noexcept { return {m_planes, 6}; }

	private:
		Plane m_planes[6];
	};
}
