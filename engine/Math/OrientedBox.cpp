#include "engine/Math/OrientedBox.h"

namespace vl::math
{
	OrientedBox::OrientedBox(Vector3 centerValue, Vector3 a0, Vector3 a1, Vector3 a2) noexcept : center(centerValue)
	{
		const auto [axis0, length0] = a0.NormalLength();
		const auto [axis1, length1] = a1.NormalLength();
		const auto [axis2, length2] = a2.NormalLength();
		axes[0] = axis0;
		axes[1] = axis1;
		axes[2] = axis2;
		extent = Vector3(length0, length1, length2);
	}

	Vector3 OrientedBox::ClosestPoint(Vector3 p) const noexcept
	{
		const Vector3 offset = p - center;
		Vector3 closest = center;
		for (std::uint8_t i = 0; i < 3; ++i)
		{
			const float limit = extent.GetByIndex(i);
			float distance = offset.Dot(axes[i]);
			if (distance > limit)
				distance = limit;
			if (distance < -limit)
				distance = -limit;
			closest += axes[i] * distance;
		}
		return closest;
	}
}
