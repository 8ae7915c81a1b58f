#include "engine/Math/Matrix.h"

#include "engine/Math/Angles.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vl::math
{
	namespace
	{
		// matRotationAxisX turns to the auxiliary vector (1, 0, 0) once the
		// direction's |y| reaches this (float bits 0x3F7FFFEF).
		constexpr float NearlyVertical = std::bit_cast<float>(std::uint32_t(0x3F7FFFEF));

		// A view matrix from its three axes and the eye.
		Matrix viewFromAxes(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& eye) noexcept
		{
			return {x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, -x.Dot(eye), -y.Dot(eye), -z.Dot(eye), 1.0f};
		}

		Vector4 rowOf(const Matrix& m, int index) noexcept { return Vector4::FromLanes(m.Row(index)); }

		// (x, y) of the viewport as floats.
		Vector3 viewportOrigin(const Rect<int>& viewport) noexcept { return {static_cast<float>(viewport.x), static_cast<float>(viewport.y), 0.0f}; }
	}

	void Matrix::MakeIdentity() noexcept { *this = matIdentity(); }

	void Matrix::Axis(const Vector3& x, const Vector3& y, const Vector3& z) noexcept { *this = matAxis(x, y, z); }

	void Matrix::RotationX(float angle) noexcept { *this = matRotationX(angle); }

	void Matrix::RotationY(float angle) noexcept { *this = matRotationY(angle); }

	void Matrix::RotationZ(float angle) noexcept { *this = matRotationZ(angle); }

	void Matrix::Scale(float x, float y, float z) noexcept { *this = matScale(x, y, z); }

	void Matrix::Scale(Vector3 s) noexcept { *this = matScale(s); }

	void Matrix::Translation(float x, float y, float z) noexcept { *this = matTranslation(x, y, z); }

	void Matrix::Translation(Vector3 t) noexcept { *this = matTranslation(t); }

	void Matrix::MakeInverse() noexcept { *this = Inverse(); }

	float Matrix::Det() const noexcept
	{
		const Vector4 column1(m11, m21, m31, m41);
		const Vector4 column2(m12, m22, m32, m42);
		const Vector4 column3(m13, m23, m33, m43);
		const Vector4 k = column1.Cross(column2, column3);
		return -(k.x * m14 + k.y * m24 + k.z * m34 + k.w * m44);
	}

	Matrix Matrix::Inverse() const noexcept
	{
		const float determinant = Det();
		if (determinant == 0.0f)
			return matIdentity();
		const float inverseDeterminant = 1.0f / determinant;
		Matrix result;
		for (int column = 0; column < 4; ++column)
		{
			// The cross product of the three other rows, in their order.
			Vector4 others[3];
			int count = 0;
			for (int row = 0; row < 4; ++row)
				if (row != column)
					others[count++] = rowOf(*this, row);
			const Vector4 k = others[0].Cross(others[1], others[2]);
			const float cofactors[4] = {k.x, k.y, k.z, k.w};
			// The sign and both factors in double, rounded to float once.
			const double sign = std::pow(-1.0, column);
			for (int row = 0; row < 4; ++row)
				result.elements[4 * row + column] = static_cast<float>(sign * static_cast<double>(cofactors[row]) * static_cast<double>(inverseDeterminant));
		}
		return result;
	}

	Matrix Matrix::InvTranspose() const noexcept { return Inverse().Transpose(); }

	Matrix Matrix::Transpose() const noexcept { return {m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44}; }

	Plane Matrix::TransformPlane(Plane p) const noexcept
	{
		const Vector4 result = TransformVector4(Vector4(p.a, p.b, p.c, p.d));
		return Plane(result.x, result.y, result.z, result.w);
	}

	Matrix matIdentity() noexcept { return matScale(1.0f, 1.0f, 1.0f); }

	Matrix matAxis(const Vector3& x, const Vector3& y, const Vector3& z) noexcept
	{
		return {x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
	}

	Matrix matScale(float s) noexcept { return matScale(s, s, s); }

	Matrix matScale(float x, float y, float z) noexcept { return {x, 0.0f, 0.0f, 0.0f, 0.0f, y, 0.0f, 0.0f, 0.0f, 0.0f, z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}; }

	Matrix matScale(Vector3 s) noexcept { return matScale(s.x, s.y, s.z); }

	Matrix matTranslation(float x, float y, float z) noexcept
	{
		return {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, x, y, z, 1.0f};
	}

	Matrix matTranslation(Vector3 t) noexcept { return matTranslation(t.x, t.y, t.z); }

	Matrix matRotationX(float angle) noexcept
	{
		const float c = std::cos(angle);
		const float s = std::sin(angle);
		return {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, c, s, 0.0f, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
	}

	Matrix matRotationY(float angle) noexcept
	{
		const float c = std::cos(angle);
		const float s = std::sin(angle);
		return {c, 0.0f, -s, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, s, 0.0f, c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
	}

	Matrix matRotationZ(float angle) noexcept
	{
		const float c = std::cos(angle);
		const float s = std::sin(angle);
		return {c, s, 0.0f, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
	}

	Matrix matRotationAxis(Vector3 axis, float angle) noexcept
	{
		const Vector3 n = axis.Normal();
		// The sine of the negated angle: this is the rotation by `angle` in the
		// sense of matRotationX/Y/Z.
		const auto [s, c] = sinCos(-angle);
		const float t = 1.0f - c;
		const float x = n.x;
		const float y = n.y;
		const float z = n.z;
		return {x * x * t + c,
				x * y * t - s * z,
				s * y + x * z * t,
				0.0f,
				s * z + x * y * t,
				y * y * t + c,
				y * z * t - s * x,
				0.0f,
				x * z * t - s * y,
				s * x + y * z * t,
				z * z * t + c,
				0.0f,
				0.0f,
				0.0f,
				0.0f,
				1.0f};
	}

	Matrix matRotationAxisX(Vector3 direction) noexcept
	{
		const Vector3 a = direction.Normal();
		// A direction along y takes x as its helper. One along z keeps the
		// helper z and gets zero second and third rows.
		const Vector3 helper = std::fabs(a.y) < NearlyVertical ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(1.0f, 0.0f, 0.0f);
		const Vector3 b = helper.Cross(a).Normal();
		const Vector3 c = a.Cross(b);
		return matAxis(a, b, c);
	}

	Matrix matYawPitchRoll(float yaw, float pitch, float roll) noexcept { return matRotationY(yaw) * matRotationX(pitch) * matRotationZ(roll); }

	Matrix matYawPitchRoll(Vector3 angles) noexcept { return matYawPitchRoll(angles.y, angles.x, angles.z); }

	Matrix matLookAt(const Vector3& eye, const Vector3& at, const Vector3& up) noexcept
	{
		const Vector3 z = (at - eye).Normal();
		const Vector3 x = up.Cross(z).Normal();
		return viewFromAxes(x, z.Cross(x), z, eye);
	}

	Matrix matLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up) noexcept
	{
		const Vector3 z = (eye - at).Normal();
		const Vector3 x = up.Cross(z).Normal();
		return viewFromAxes(x, z.Cross(x), z, eye);
	}

	Matrix matOrthoLH(float width, float height, float zNear, float zFar) noexcept
	{
		return {2.0f / width, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / height, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / (zFar - zNear), 0.0f, 0.0f, 0.0f, zNear / (zNear - zFar), 1.0f};
	}

	Matrix matOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar) noexcept
	{
		return {2.0f / (right - left),
				0.0f,
				0.0f,
				0.0f,
				0.0f,
				2.0f / (top - bottom),
				0.0f,
				0.0f,
				0.0f,
				0.0f,
				1.0f / (zFar - zNear),
				0.0f,
				(left + right) / (left - right),
				(top + bottom) / (bottom - top),
				zNear / (zNear - zFar),
				1.0f};
	}

	Matrix matPerspFovLH(float fovY, float aspect, float zNear, float zFar) noexcept
	{
		const float yScale = cotan(fovY * 0.5f);
		return {yScale / aspect,
				0.0f,
				0.0f,
				0.0f,
				0.0f,
				yScale,
				0.0f,
				0.0f,
				0.0f,
				0.0f,
				zFar / (zFar - zNear),
				1.0f,
				0.0f,
				0.0f,
				-zNear * zFar / (zFar - zNear),
				0.0f};
	}

	Matrix matPerspectiveRH(float width, float height, float zNear, float zFar) noexcept
	{
		return {2.0f * zNear / width,
				0.0f,
				0.0f,
				0.0f,
				0.0f,
				2.0f * zNear / height,
				0.0f,
				0.0f,
				0.0f,
				0.0f,
				zFar / (zNear - zFar),
				-1.0f,
				0.0f,
				0.0f,
				zNear * zFar / (zNear - zFar),
				0.0f};
	}

	Vector3 vec3Project(const Vector3& p, const Rect<int>& viewport, const Matrix& m) noexcept
	{
		const Vector4 clip = m.TransformVector4(Vector4(p.x, p.y, p.z, 1.0f));
		const float inverseW = 1.0f / clip.w;
		const Vector3 origin = viewportOrigin(viewport);
		return {origin.x + ((clip.x * inverseW) * 0.5f + 0.5f) * static_cast<float>(viewport.width),
				origin.y + ((1.0f - (clip.y * inverseW) * 0.5f) - 0.5f) * static_cast<float>(viewport.height), clip.z};
	}

	Vector3 vec3Project(const Vector3& p, const Rect<int>& viewport, const Matrix& projection, const Matrix& view, const Matrix& world) noexcept
	{
		return vec3Project(p, viewport, world * view * projection);
	}

	Vector3 vec3Unproject(const Vector3& p, const Rect<int>& viewport, const Matrix& m) noexcept
	{
		const Vector3 origin = viewportOrigin(viewport);
		const Vector3 normalised((p.x - origin.x) * 2.0f / static_cast<float>(viewport.width) - 1.0f,
								 1.0f - (p.y - origin.y) * 2.0f / static_cast<float>(viewport.height), p.z);
		return m.Inverse().TransformCoord(normalised);
	}

	Vector3 vec3Unproject(const Vector3& p, const Rect<int>& viewport, const Matrix& projection, const Matrix& view, const Matrix& world) noexcept
	{
		return vec3Unproject(p, viewport, world * view * projection);
	}
}
