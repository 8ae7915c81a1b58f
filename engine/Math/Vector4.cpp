#include "engine/Math/Vector4.h"

namespace vl::math
{
	Vector4 Vector4::Cross(const Vector4& v, const Vector4& w) const noexcept
	{
		// The 2x2 minors of v and w, then their expansion along this vector.
		const float a = v.x * w.y - v.y * w.x;
		const float b = v.x * w.z - v.z * w.x;
		const float c = v.x * w.w - v.w * w.x;
		const float d = v.y * w.z - v.z * w.y;
		const float e = v.y * w.w - v.w * w.y;
		const float f = v.z * w.w - v.w * w.z;
		return {f * y - e * z + d * this->w, -(f * x - c * z + b * this->w), e * x - c * y + a * this->w, -(d * x - b * y + a * z)};
	}
}
