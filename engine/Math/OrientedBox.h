#pragma once
// A box with its own unit axes: centre, half sizes along the axes, and the
// three axes in order.

#include "engine/Math/Vector3.h"

namespace vl::math
{
	struct OrientedBox
	{
		Vector3 center;
		Vector3 extent;
		Vector3 axes[3];

		// From the three half-axis vectors: axis i is a_i normalised and extent i
		// its length (a zero vector gives a zero axis and extent 0).
		OrientedBox(Vector3 centerValue, Vector3 a0, Vector3 a1, Vector3 a2) noexcept;

		Vector3 GetExtents() const noexcept { return extent; }
		// Axis 0 to 2; a larger index gives axis 2.
		Vector3 GetAxis(unsigned index) const noexcept { return axes[index < 2 ? index : 2]; }
		// The point of the box nearest to p.
		Vector3 ClosestPoint(Vector3 p) const noexcept;
	};
}
