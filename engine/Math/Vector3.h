#pragma once
// A three-component float vector: points, directions and sizes in 3D.
//
// Every operation is the plain IEEE formula in the order written here; no
// operation checks for zero or NaN except where it says so.

#include "engine/Math/Vector2.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace vl::core
{
	class StructDeclaration;
}

namespace vl::math
{
	struct Vector3
	{
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;

		constexpr Vector3() noexcept = default;
		constexpr Vector3(float xValue, float yValue, float zValue) noexcept : x(xValue), y(yValue), z(zValue) {}
		constexpr Vector3(Vector2<float> xy, float zValue) noexcept : x(xy.x), y(xy.y), z(zValue) {}

		// Sets all three components to the value.
		constexpr Vector3& operator=(float value) noexcept
		{
			x = value;
			y = value;
			z = value;
			return *this;
		}

		// Float equality per component: a NaN is never equal, +0 equals -0.
		friend constexpr bool operator==(const Vector3&, const Vector3&) noexcept = default;

		constexpr Vector3 operator+(const Vector3& b) const noexcept { return {x + b.x, y + b.y, z + b.z}; }
		constexpr Vector3 operator-(const Vector3& b) const noexcept { return {x - b.x, y - b.y, z - b.z}; }
		constexpr Vector3 operator*(const Vector3& b) const noexcept { return {x * b.x, y * b.y, z * b.z}; }
		constexpr Vector3 operator/(const Vector3& b) const noexcept { return {x / b.x, y / b.y, z / b.z}; }
		constexpr Vector3 operator*(float s) const noexcept { return {x * s, y * s, z * s}; }
		// A true division per component, not a product with the reciprocal.
		constexpr Vector3 operator/(float s) const noexcept { return {x / s, y / s, z / s}; }
		// Flips the sign bits: -(0, 0, 0) is (-0, -0, -0).
		constexpr Vector3 operator-() const noexcept { return {-x, -y, -z}; }

		constexpr Vector3& operator+=(const Vector3& b) noexcept { return *this = *this + b; }
		constexpr Vector3& operator-=(const Vector3& b) noexcept { return *this = *this - b; }
		constexpr Vector3& operator*=(const Vector3& b) noexcept { return *this = *this * b; }
		constexpr Vector3& operator/=(const Vector3& b) noexcept { return *this = *this / b; }
		constexpr Vector3& operator*=(float s) noexcept { return *this = *this * s; }
		constexpr Vector3& operator/=(float s) noexcept { return *this = *this / s; }

		// All three components strictly less (or less or equal). Not an
		// ordering: a NaN makes both false, and two vectors can be neither.
		constexpr bool operator<(const Vector3& b) const noexcept { return x < b.x && y < b.y && z < b.z; }
		constexpr bool operator<=(const Vector3& b) const noexcept { return x <= b.x && y <= b.y && z <= b.z; }

		Vector3 Abs() const noexcept { return {std::fabs(x), std::fabs(y), std::fabs(z)}; }
		Vector3 Floor() const noexcept { return {std::floor(x), std::floor(y), std::floor(z)}; }
		// The right-handed cross product this × b.
		constexpr Vector3 Cross(const Vector3& b) const noexcept { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
		constexpr float Dot(const Vector3& b) const noexcept { return x * b.x + y * b.y + z * b.z; }

		// X for 0, Y for 1, Z for every other index.
		constexpr float GetByIndex(std::uint8_t index) const noexcept { return index == 0 ? x : index == 1 ? y : z; }

		constexpr float SquaredLength() const noexcept { return x * x + y * y + z * z; }
		float Length() const noexcept { return std::sqrt(SquaredLength()); }

		// Per component b's value when it is strictly greater (Max) or smaller
		// (Min), else this vector's: a NaN on either side keeps this one's.
		constexpr Vector3 Max(const Vector3& b) const noexcept { return {b.x > x ? b.x : x, b.y > y ? b.y : y, b.z > z ? b.z : z}; }
		constexpr Vector3 Min(const Vector3& b) const noexcept { return {b.x < x ? b.x : x, b.y < y ? b.y : y, b.z < z ? b.z : z}; }

		// The unit vector and the length; the unit vector of a vector whose
		// length is exactly 0 is (0, 0, 0), a NaN length divides all the same.
		std::pair<Vector3, float> NormalLength() const noexcept
		{
			const float length = Length();
			if (length == 0.0f)
				return {Vector3(), length};
			return {*this / length, length};
		}
		Vector3 Normal() const noexcept { return NormalLength().first; }
		// In place; a vector of length 0 stays as it is.
		Vector3& Normalize() noexcept
		{
			const float length = Length();
			if (length != 0.0f)
				*this /= length;
			return *this;
		}

		// a alpha + b (1 - alpha): both weights are worked out in double and
		// rounded to float, the rest is single precision. No clamping.
		static Vector3 Interpolate(double alpha, const Vector3& a, const Vector3& b) noexcept
		{
			const float weightA = static_cast<float>(alpha);
			const float weightB = static_cast<float>(1.0 - alpha);
			return a * weightA + b * weightB;
		}

		// The reflected struct "Vector3" with the float members X, Y and Z.
		static core::StructDeclaration GenerateStructDeclaration();
	};

	constexpr Vector3 operator*(float s, const Vector3& v) noexcept { return v * s; }
}
