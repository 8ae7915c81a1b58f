#pragma once
// A ray: its origin, its direction (not normalised) and the per-axis
// reciprocals of the direction that the slab tests multiply with.

#include "engine/Math/Vector3.h"

namespace vl::math
{
	struct Ray
	{
		Vector3 origin;
		Vector3 direction;
		// 1 / direction per axis, and 1 where that direction component is
		// exactly 0 (a NaN component is not 0 and gives NaN).
		Vector3 dirFrac{1.0f, 1.0f, 1.0f};

		Ray(const Vector3& originValue, const Vector3& directionValue) noexcept : origin(originValue), direction(directionValue) { CalculateDirFrac(); }

		void SetDirection(Vector3 directionValue) noexcept
		{
			direction = directionValue;
			CalculateDirFrac();
		}

	private:
		void CalculateDirFrac() noexcept
		{
			dirFrac = Vector3(reciprocal(direction.x), reciprocal(direction.y), reciprocal(direction.z));
		}

		static float reciprocal(float component) noexcept { return component != 0.0f ? 1.0f / component : 1.0f; }
	};
}
