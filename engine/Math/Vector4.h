#pragma once
// A four-component float vector, worked on as one 128-bit register where the
// operation is the same for every lane.

#include "engine/Math/Float4.h"

#include <cmath>

namespace vl::math
{
	struct Vector4
	{
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;
		float w = 0.0f;

		constexpr Vector4() noexcept = default;
		constexpr Vector4(float xValue, float yValue, float zValue, float wValue) noexcept : x(xValue), y(yValue), z(zValue), w(wValue) {}

		friend constexpr bool operator==(const Vector4&, const Vector4&) noexcept = default;

		Vector4 operator+(const Vector4& b) const noexcept { return FromLanes(Lanes() + b.Lanes()); }
		Vector4 operator-(const Vector4& b) const noexcept { return FromLanes(Lanes() - b.Lanes()); }
		// Flips the sign bits.
		Vector4 operator-() const noexcept { return FromLanes(-Lanes()); }
		Vector4 operator*(float s) const noexcept { return FromLanes(Lanes() * s); }
		// A true division per component.
		Vector4 operator/(float s) const noexcept { return FromLanes(Lanes() / s); }
		Vector4& operator*=(float s) noexcept { return *this = *this * s; }
		Vector4& operator/=(float s) noexcept { return *this = *this / s; }
		Vector4& operator-=(const Vector4& b) noexcept { return *this = *this - b; }

		// The four-dimensional cross product of this vector, v and w.
		Vector4 Cross(const Vector4& v, const Vector4& w) const noexcept;

		float Length() const noexcept { return std::sqrt(x * x + y * y + z * z + w * w); }
		// In place; a vector of length 0 stays as it is.
		Vector4& Normalize() noexcept
		{
			const float length = Length();
			if (length != 0.0f)
				*this /= length;
			return *this;
		}
		// A normalised copy.
		Vector4 normal() const noexcept
		{
			Vector4 copy = *this;
			return copy.Normalize();
		}

		// The four floats as one register, and back.
		impl::Float4 Lanes() const noexcept { return impl::loadFloat4(this); }
		static Vector4 FromLanes(impl::Float4 lanes) noexcept
		{
			Vector4 result;
			impl::storeFloat4(&result, lanes);
			return result;
		}
	};
}
