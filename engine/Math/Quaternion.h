#pragma once
// The rotation quaternion, stored scalar first (w, x, y, z) and not kept
// normalised. A rotation by angle a about the unit axis n is
// (cos(a/2), n sin(a/2)). The Euler conversions speak degrees, the single
// angles radians.

#include "engine/Math/Float4.h"
#include "engine/Math/Vector3.h"

namespace vl::math
{
	struct Matrix;

	struct Quaternion
	{
		float w = 1.0f;
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;

		// The identity (1, 0, 0, 0).
		constexpr Quaternion() noexcept = default;
		constexpr Quaternion(float wValue, float xValue, float yValue, float zValue) noexcept : w(wValue), x(xValue), y(yValue), z(zValue) {}
		// The scalar and the vector part as they are (not an axis and an angle).
		constexpr Quaternion(float wValue, Vector3 v) noexcept : w(wValue), x(v.x), y(v.y), z(v.z) {}

		friend constexpr bool operator==(const Quaternion&, const Quaternion&) noexcept = default;

		// The Hamilton product this · q.
		Quaternion operator*(const Quaternion& q) const noexcept;
		Quaternion operator*(float s) const noexcept { return FromLanes(Lanes() * s); }
		Quaternion operator+(const Quaternion& q) const noexcept { return FromLanes(Lanes() + q.Lanes()); }
		Quaternion& operator+=(const Quaternion& q) noexcept { return *this = *this + q; }

		constexpr float Dot(const Quaternion& q) const noexcept { return w * q.w + x * q.x + y * q.y + z * q.z; }
		float Length() const noexcept;

		// The rotation matrix; the formula assumes a unit quaternion and is
		// applied unchanged to any other.
		math::Matrix Matrix() const noexcept;
		// 2 (u · v) u + (w² - u · u) v + 2 w (u × v) with u the vector part.
		Vector3 TransformDirection(Vector3 v) const noexcept;
		// (roll, pitch, yaw) in degrees; at the poles the pitch is exactly ±90.
		Vector3 Euler() const noexcept;
		// In radians; Pitch of a quaternion that is not a unit one may be NaN.
		float Pitch() const noexcept;
		float Roll() const noexcept;
		float Yaw() const noexcept;

		constexpr void Identity() noexcept { *this = Quaternion(); }
		// Divides by the length; a zero quaternion becomes the identity.
		void Normalize() noexcept;

		// The four floats as one register, and back.
		impl::Float4 Lanes() const noexcept { return impl::loadFloat4(this); }
		static Quaternion FromLanes(impl::Float4 lanes) noexcept
		{
			Quaternion result;
			impl::storeFloat4(&result, lanes);
			return result;
		}
	};

	inline Quaternion operator*(float s, const Quaternion& q) noexcept { return q * s; }

	// A linear blend from a (t = 0) to b (t = 1) that takes the shorter way
	// round: (s t) b + (1 - t) a with s = -1 when a · b < 0, else 1. Not
	// normalised, and no spherical interpolation.
	inline Quaternion interpolate(const Quaternion& a, const Quaternion& b, float t) noexcept
	{
		const impl::Float4 lanesA = a.Lanes();
		const impl::Float4 lanesB = b.Lanes();
		// a · b from its four products, added in storage order. With s = -1,
		// (s t) b is exactly t b with its sign bits flipped.
		const impl::Float4 products = lanesA * lanesB;
		const float dot = products[0] + products[1] + products[2] + products[3];
		const impl::Int4 flip = (impl::Float4{dot, dot, dot, dot} < 0.0f) & static_cast<int>(0x80000000u);
		const impl::Float4 weightedB = __builtin_bit_cast(impl::Float4, __builtin_bit_cast(impl::Int4, lanesB * t) ^ flip);
		return Quaternion::FromLanes(weightedB + lanesA * (1.0f - t));
	}

	// The quaternion of Euler angles in degrees; its Euler() gives them back
	// while |y| < 89.9 and x and z lie in (-180, 180].
	Quaternion quaternionFromYawPitchRoll(Vector3 angles) noexcept;
}
