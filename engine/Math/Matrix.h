#pragma once
// The 4x4 single-precision matrix, its builders and the viewport mapping.
//
// Row vectors: a point (x, y, z, w) is multiplied on the left, so the rows of
// the upper 3x3 block are the images of the axes and the translation lies in
// the fourth row; matrices compose left to right in the order in which their
// transformations apply. The view and projection builders are left-handed
// (the two that end in RH are right-handed) and map depth to 0 to 1. Angles
// are in radians. Nothing here reports an error: a singular matrix inverts to
// the identity, and divisions by zero follow IEEE arithmetic.

#include "engine/Math/Float4.h"
#include "engine/Math/Plane.h"
#include "engine/Math/Rect.h"
#include "engine/Math/Vector3.h"
#include "engine/Math/Vector4.h"

namespace vl::math
{
	struct Matrix
	{
		// Sixteen floats row by row with no gaps: element (r, c) is
		// elements[4 (r - 1) + (c - 1)].
		union
		{
			struct
			{
				float m11, m12, m13, m14;
				float m21, m22, m23, m24;
				float m31, m32, m33, m34;
				float m41, m42, m43, m44;
			};
			float elements[16];
		};

		// Leaves the elements unset; every builder and setter writes all sixteen.
		Matrix() noexcept = default;
		constexpr Matrix(float e11, float e12, float e13, float e14, float e21, float e22, float e23, float e24, float e31, float e32, float e33,
						 float e34, float e41, float e42, float e43, float e44) noexcept
			: m11(e11), m12(e12), m13(e13), m14(e14), m21(e21), m22(e22), m23(e23), m24(e24), m31(e31), m32(e32), m33(e33), m34(e34), m41(e41), m42(e42),
			  m43(e43), m44(e44)
		{
		}

		// Row and column counted from 1 (1 to 4).
		float& operator()(int row, int column) noexcept { return elements[4 * (row - 1) + (column - 1)]; }
		float operator()(int row, int column) const noexcept { return elements[4 * (row - 1) + (column - 1)]; }

		// this · b; each element the sum of its four products from left to right.
		Matrix operator*(const Matrix& b) const noexcept;
		Matrix& operator*=(const Matrix& b) noexcept { return *this = *this * b; }

		void MakeIdentity() noexcept;
		// Rows (x, 0), (y, 0), (z, 0), (0, 0, 0, 1).
		void Axis(const Vector3& x, const Vector3& y, const Vector3& z) noexcept;
		void RotationX(float angle) noexcept;
		void RotationY(float angle) noexcept;
		void RotationZ(float angle) noexcept;
		void Scale(float x, float y, float z) noexcept;
		void Scale(Vector3 s) noexcept;
		void Translation(float x, float y, float z) noexcept;
		void Translation(Vector3 t) noexcept;
		void MakeInverse() noexcept;

		float Det() const noexcept;
		// The adjugate over the determinant, each element rounded from double;
		// the identity when the determinant is exactly 0 (a NaN one goes on).
		Matrix Inverse() const noexcept;
		Matrix InvTranspose() const noexcept;
		Matrix Transpose() const noexcept;

		// The point (x, y, z, 1) times the matrix, divided by the resulting w
		// unless w is exactly 1.
		Vector3 TransformCoord(Vector3 p) const noexcept;
		// The direction times the upper 3x3 block (no translation, not
		// normalised); a vector of length 0 comes back unchanged.
		Vector3 TransformNormal(Vector3 n) const noexcept;
		Vector4 TransformVector4(Vector4 v) const noexcept;
		// The plane's (a, b, c, d) times the matrix, through the normalising
		// four-float plane constructor.
		Plane TransformPlane(Plane p) const noexcept;

		impl::Float4 Row(int index) const noexcept { return impl::loadFloat4(&elements[4 * index]); }
		void SetRow(int index, impl::Float4 row) noexcept { impl::storeFloat4(&elements[4 * index], row); }
	};

	inline Matrix Matrix::operator*(const Matrix& b) const noexcept
	{
		const impl::Float4 b1 = b.Row(0);
		const impl::Float4 b2 = b.Row(1);
		const impl::Float4 b3 = b.Row(2);
		const impl::Float4 b4 = b.Row(3);
		Matrix result;
		for (int row = 0; row < 4; ++row)
		{
			const float* a = &elements[4 * row];
			result.SetRow(row, b1 * a[0] + b2 * a[1] + b3 * a[2] + b4 * a[3]);
		}
		return result;
	}

	inline Vector3 Matrix::TransformCoord(Vector3 p) const noexcept
	{
		impl::Float4 result = Row(0) * p.x + Row(1) * p.y + Row(2) * p.z + Row(3);
		// w == 1 exactly when its bits are those of 1 (a NaN never is); the
		// integer test takes fewer instructions than a float compare.
		if (__builtin_bit_cast(impl::Int4, result)[3] != 0x3F800000)
			result = result / result[3];
		return {result[0], result[1], result[2]};
	}

	inline Vector3 Matrix::TransformNormal(Vector3 n) const noexcept
	{
		// Length() is 0 exactly when the sum of squares is.
		if (n.SquaredLength() == 0.0f)
			return n;
		const impl::Float4 result = Row(0) * n.x + Row(1) * n.y + Row(2) * n.z;
		return {result[0], result[1], result[2]};
	}

	inline Vector4 Matrix::TransformVector4(Vector4 v) const noexcept
	{
		return Vector4::FromLanes(Row(0) * v.x + Row(1) * v.y + Row(2) * v.z + Row(3) * v.w);
	}

	Matrix matIdentity() noexcept;
	Matrix matAxis(const Vector3& x, const Vector3& y, const Vector3& z) noexcept;
	Matrix matScale(float s) noexcept;
	Matrix matScale(float x, float y, float z) noexcept;
	Matrix matScale(Vector3 s) noexcept;
	Matrix matTranslation(float x, float y, float z) noexcept;
	Matrix matTranslation(Vector3 t) noexcept;
	// A positive angle turns y towards z (X), z towards x (Y), x towards y (Z).
	Matrix matRotationX(float angle) noexcept;
	Matrix matRotationY(float angle) noexcept;
	Matrix matRotationZ(float angle) noexcept;
	// The rotation by the angle about the normalised axis, in the sense of the
	// axis builders; a zero axis leaves cos(angle) on the diagonal.
	Matrix matRotationAxis(Vector3 axis, float angle) noexcept;
	// A frame whose first row is the normalised direction.
	Matrix matRotationAxisX(Vector3 direction) noexcept;
	// matRotationY(yaw) · matRotationX(pitch) · matRotationZ(roll); the vector
	// form takes yaw from y, pitch from x and roll from z.
	Matrix matYawPitchRoll(float yaw, float pitch, float roll) noexcept;
	Matrix matYawPitchRoll(Vector3 angles) noexcept;
	// View matrices: the eye goes to the origin and `at` onto +z (left-handed)
	// or -z (RH). With eye = at, or up parallel to the view, the axes are zero.
	Matrix matLookAt(const Vector3& eye, const Vector3& at, const Vector3& up) noexcept;
	Matrix matLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up) noexcept;
	Matrix matOrthoLH(float width, float height, float zNear, float zFar) noexcept;
	Matrix matOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar) noexcept;
	Matrix matPerspFovLH(float fovY, float aspect, float zNear, float zFar) noexcept;
	Matrix matPerspectiveRH(float width, float height, float zNear, float zFar) noexcept;

	// World to screen (origin at the viewport's top-left corner, y down): x and
	// y divided by w, z left as the clip-space z. The five-argument forms
	// combine world · view · projection first.
	Vector3 vec3Project(const Vector3& p, const Rect<int>& viewport, const Matrix& m) noexcept;
	Vector3 vec3Project(const Vector3& p, const Rect<int>& viewport, const Matrix& projection, const Matrix& view, const Matrix& world) noexcept;
	// Screen to world through the inverse (the identity for a singular matrix).
	Vector3 vec3Unproject(const Vector3& p, const Rect<int>& viewport, const Matrix& m) noexcept;
	Vector3 vec3Unproject(const Vector3& p, const Rect<int>& viewport, const Matrix& projection, const Matrix& view, const Matrix& world) noexcept;
}
