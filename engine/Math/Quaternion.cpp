#include "engine/Math/Quaternion.h"

#include "engine/Math/Angles.h"
#include "engine/Math/Matrix.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vl::math
{
	namespace
	{
		// Beyond these values of x z - w y the Euler angles take the pole
		// branches (float bits 0xBEFFFFEF and 0x3EFFFFEF).
		constexpr float SouthPole = std::bit_cast<float>(std::uint32_t(0xBEFFFFEF));
		constexpr float NorthPole = std::bit_cast<float>(std::uint32_t(0x3EFFFFEF));
		// π / 360: degrees to half angles in radians (float bits 0x3C0EFA35).
		constexpr float DegreesToHalfRadians = std::bit_cast<float>(std::uint32_t(0x3C0EFA35));
	}

	Quaternion Quaternion::operator*(const Quaternion& q) const noexcept
	{
		return {w * q.w - x * q.x - y * q.y - z * q.z, w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
				w * q.z + x * q.y - y * q.x + z * q.w};
	}

	float Quaternion::Length() const noexcept { return std::sqrt(w * w + x * x + y * y + z * z); }

	math::Matrix Quaternion::Matrix() const noexcept
	{
		return {1.0f - 2.0f * (y * y + z * z),
				2.0f * (x * y + w * z),
				2.0f * (x * z - w * y),
				0.0f,
				2.0f * (x * y - w * z),
				1.0f - 2.0f * (x * x + z * z),
				2.0f * (y * z + w * x),
				0.0f,
				2.0f * (x * z + w * y),
				2.0f * (y * z - w * x),
				1.0f - 2.0f * (x * x + y * y),
				0.0f,
				0.0f,
				0.0f,
				0.0f,
				1.0f};
	}

	Vector3 Quaternion::TransformDirection(Vector3 v) const noexcept
	{
		const Vector3 u(x, y, z);
		return u * (2.0f * u.Dot(v)) + v * (w * w - u.Dot(u)) + u.Cross(v) * (2.0f * w);
	}

	Vector3 Quaternion::Euler() const noexcept
	{
		const float roll = radToDeg(std::atan2(2.0f * (y * x + w * z), 1.0f - 2.0f * (z * z + y * y)));
		const float d = x * z - w * y;
		if (d < SouthPole)
			return {roll, -90.0f, -roll - 2.0f * std::atan2(x, w) * RadToDegFactor};
		if (d > NorthPole)
			return {roll, 90.0f, roll - 2.0f * std::atan2(x, w) * RadToDegFactor};
		return {roll, radToDeg(std::asin(2.0f * d)), radToDeg(std::atan2(-2.0f * (w * x + y * z), 1.0f - 2.0f * (x * x + y * y)))};
	}

	float Quaternion::Pitch() const noexcept { return std::asin(2.0f * (z * x - y * w)); }

	float Quaternion::Roll() const noexcept { return std::atan2(2.0f * x * y + 2.0f * z * w, 1.0f - 2.0f * (z * z + y * y)); }

	// The third angle of Euler() away from the poles, in radians, so that the
	// three single angles agree with it.
	float Quaternion::Yaw() const noexcept { return std::atan2(-2.0f * (w * x + y * z), 1.0f - 2.0f * (x * x + y * y)); }

	void Quaternion::Normalize() noexcept
	{
		const float length = Length();
		if (length == 0.0f)
		{
			Identity();
			return;
		}
		*this = *this * (1.0f / length);
	}

	Quaternion quaternionFromYawPitchRoll(Vector3 angles) noexcept
	{
		const auto [sx, cx] = sinCos(angles.x * DegreesToHalfRadians);
		const auto [sy, cy] = sinCos(angles.y * DegreesToHalfRadians);
		const auto [sz, cz] = sinCos(angles.z * DegreesToHalfRadians);
		return {cz * cy * cx + sz * sy * sx, cz * sy * sx - cy * sz * cx, -cz * sy * cx - cy * sz * sx, cz * cy * sx - sz * sy * cx};
	}
}
