#include "MathTestSupport.h"

#include "engine/Math/Angles.h"
#include "engine/Math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace vl;
using math::Matrix;
using math::Rect;
using math::Vector3;
using math::Vector4;
using test::near;
using test::NaN;
using test::sameBits;

namespace
{
	constexpr float HalfPi = 1.57079637f;

	bool hasNaN(const Matrix& m)
	{
		for (float element : m.elements)
			if (std::isnan(element))
				return true;
		return false;
	}
}

TEST(MatrixTest, BuildersFollowTheirElementTables)
{
	const float angle = 0.5f;
	const float c = std::cos(angle);
	const float s = std::sin(angle);
	Matrix fromSetter = math::matTranslation(7, 8, 9);
	fromSetter.RotationX(angle);
	Matrix scaleSetter = math::matTranslation(7, 8, 9);
	scaleSetter.Scale(Vector3(2, 3, 4));
	Matrix translationSetter = math::matScale(5);
	translationSetter.Translation(1, 2, 3);
	Matrix identitySetter = math::matScale(5);
	identitySetter.MakeIdentity();
	Matrix axisSetter = math::matTranslation(7, 8, 9);
	axisSetter.Axis(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
	const float fov = 1.2f;
	const float yScale = 1.0f / std::tan(fov * 0.5f);

	struct Case
	{
		const char* name;
		Matrix built;
		Matrix expected;
	};
	const Case cases[] = {
		{"matIdentity", math::matIdentity(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
		{"MakeIdentity", identitySetter, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
		{"matRotationX", math::matRotationX(angle), {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}},
		{"RotationX drops the translation", fromSetter, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}},
		{"matRotationY", math::matRotationY(angle), {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}},
		{"matRotationZ", math::matRotationZ(angle), {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
		{"matScale(x, y, z)", math::matScale(2, 3, 4), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
		{"matScale(s)", math::matScale(5), {5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1}},
		{"Scale", scaleSetter, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
		{"matTranslation", math::matTranslation(Vector3(1, 2, 3)), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
		{"Translation", translationSetter, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
		{"matAxis", math::matAxis(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9)), {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}},
		{"Axis", axisSetter, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}},
		{"matOrthoLH", math::matOrthoLH(4, 8, 1, 5), {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, -0.25f, 1}},
		{"matOrthoOffCenterLH", math::matOrthoOffCenterLH(-1, 3, -2, 6, 1, 5), {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.25f, 0, -0.5f, -0.5f, -0.25f, 1}},
		{"matPerspFovLH", math::matPerspFovLH(fov, 2, 1, 5), {yScale / 2, 0, 0, 0, 0, yScale, 0, 0, 0, 0, 1.25f, 1, 0, 0, -1.25f, 0}},
		{"matPerspectiveRH", math::matPerspectiveRH(4, 8, 1, 5), {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, -1.25f, -1, 0, 0, -1.25f, 0}},
	};
	for (const Case& entry : cases)
		EXPECT_TRUE(near(entry.built, entry.expected, 0.0f)) << entry.name;
}

TEST(MatrixTest, AxisRotations)
{
	EXPECT_TRUE(near(math::matRotationZ(HalfPi).TransformNormal(Vector3(1, 0, 0)), Vector3(0, 1, 0), 1e-6f));
	EXPECT_TRUE(near(math::matRotationX(HalfPi).TransformNormal(Vector3(0, 1, 0)), Vector3(0, 0, 1), 1e-6f));
	EXPECT_TRUE(near(math::matRotationY(HalfPi).TransformNormal(Vector3(0, 0, 1)), Vector3(1, 0, 0), 1e-6f));

	// The axis builder turns the same way as the axis rotations.
	EXPECT_TRUE(near(math::matRotationAxis(Vector3(1, 0, 0), 0.7f), math::matRotationX(0.7f), 1e-6f));
	EXPECT_TRUE(near(math::matRotationAxis(Vector3(0, 3, 0), 0.7f), math::matRotationY(0.7f), 1e-6f));
	EXPECT_TRUE(near(math::matRotationAxis(Vector3(0, 0, -2), 0.7f), math::matRotationZ(-0.7f), 1e-6f));
	// A zero axis leaves cos(angle) on the diagonal.
	const float c = std::cos(0.7f);
	EXPECT_TRUE(near(math::matRotationAxis(Vector3(0, 0, 0), 0.7f), Matrix(c, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, 0, 0, 0, 1), 0.0f));

	// matRotationAxisX: the direction, Normal(helper × direction), their cross product.
	EXPECT_TRUE(near(math::matRotationAxisX(Vector3(2, 0, 0)), math::matIdentity(), 0.0f));
	EXPECT_TRUE(near(math::matRotationAxisX(Vector3(0, 3, 0)), Matrix(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1), 0.0f));
	// Along z the helper is parallel: the second and third rows are zero.
	EXPECT_TRUE(near(math::matRotationAxisX(Vector3(0, 0, 5)), Matrix(0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 0.0f));
	EXPECT_TRUE(near(math::matRotationAxisX(Vector3(0, 0, 0)), Matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 0.0f));
	const Matrix frame = math::matRotationAxisX(Vector3(1, 2, 3));
	EXPECT_TRUE(near(Vector3(frame.m11, frame.m12, frame.m13), Vector3(1, 2, 3).Normal(), 0.0f));
	EXPECT_NEAR(frame.Det(), 1.0f, 1e-6f);

	// Yaw first, then pitch, then roll; the vector form reads (pitch, yaw, roll).
	EXPECT_TRUE(near(math::matYawPitchRoll(0.7f, 0, 0), math::matRotationY(0.7f), 0.0f));
	EXPECT_TRUE(sameBits(math::matYawPitchRoll(0.3f, 0.5f, 0.7f), math::matRotationY(0.3f) * math::matRotationX(0.5f) * math::matRotationZ(0.7f)));
	EXPECT_TRUE(sameBits(math::matYawPitchRoll(Vector3(0.5f, 0.3f, 0.7f)), math::matYawPitchRoll(0.3f, 0.5f, 0.7f)));
}

TEST(MatrixTest, ProductsComposeLeftToRight)
{
	const Matrix scaleThenMove = math::matScale(2) * math::matTranslation(1, 2, 3);
	EXPECT_EQ(scaleThenMove.TransformCoord(Vector3(1, 1, 1)), Vector3(3, 4, 5));
	EXPECT_EQ((math::matTranslation(1, 2, 3) * math::matScale(2)).TransformCoord(Vector3(1, 1, 1)), Vector3(4, 6, 8));
	const Matrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
	Matrix squared = m;
	squared *= squared;
	EXPECT_TRUE(sameBits(squared, Matrix(90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600)));
	EXPECT_TRUE(sameBits(m.Transpose(), Matrix(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16)));
}

TEST(MatrixTest, DeterminantAndInverse)
{
	EXPECT_EQ(math::matIdentity().Det(), 1.0f);
	EXPECT_EQ(math::matScale(2, 4, 8).Det(), 64.0f);
	EXPECT_EQ(Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16).Det(), 0.0f);
	EXPECT_EQ(Matrix(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1).Det(), -1.0f);

	EXPECT_TRUE(near(math::matScale(2, 4, 8).Inverse(), math::matScale(0.5f, 0.25f, 0.125f), 0.0f));
	const Matrix affine(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1);
	EXPECT_TRUE(near(affine.Inverse(), Matrix(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1), 0.0f));
	EXPECT_TRUE(near(affine.InvTranspose(), affine.Inverse().Transpose(), 0.0f));
	Matrix inPlace = affine;
	inPlace.MakeInverse();
	EXPECT_TRUE(sameBits(inPlace, affine.Inverse()));

	// Singular matrices, a zero row among them, invert to the identity.
	EXPECT_TRUE(sameBits(Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16).Inverse(), math::matIdentity()));
	EXPECT_TRUE(sameBits(Matrix(1, 2, 3, 4, 0, 0, 0, 0, 9, 1, 11, 2, 3, 14, 5, 16).Inverse(), math::matIdentity()));
	// A NaN determinant is not 0: the inverse goes on and is NaN.
	const Matrix withNaN(NaN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
	EXPECT_TRUE(std::isnan(withNaN.Det()));
	EXPECT_TRUE(hasNaN(withNaN.Inverse()));

	test::FloatSource source(11);
	for (int i = 0; i < 200; ++i)
	{
		Matrix m = source.OrdinaryMatrix();
		m.m11 += 4;
		m.m22 += 4;
		m.m33 += 4;
		m.m44 += 4;
		EXPECT_TRUE(near(m * m.Inverse(), math::matIdentity(), 1e-6f)) << i;
		EXPECT_TRUE(near(m.Inverse() * m, math::matIdentity(), 1e-6f)) << i;
	}
}

TEST(MatrixTest, TransformsOfPointsNormalsAndPlanes)
{
	const Matrix move = math::matTranslation(1, 2, 3);
	EXPECT_EQ(move.TransformCoord(Vector3(0, 0, 0)), Vector3(1, 2, 3));
	EXPECT_EQ(move.TransformNormal(Vector3(4, -5, 6)), Vector3(4, -5, 6));
	EXPECT_EQ(move.TransformVector4(Vector4(1, 1, 1, 0)), Vector4(1, 1, 1, 0));
	EXPECT_EQ(move.TransformVector4(Vector4(1, 1, 1, 2)), Vector4(3, 5, 7, 2));

	struct Case
	{
		float m44;
		Vector3 expected;
	};
	const Case cases[] = {
		{1.0f, {2, 4, 6}},
		{2.0f, {1, 2, 3}},
		{0.0f, {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}},
		{NaN, {NaN, NaN, NaN}},
	};
	for (const Case& c : cases)
	{
		Matrix m = math::matTranslation(2, 4, 6);
		m.m44 = c.m44;
		EXPECT_TRUE(sameBits(m.TransformCoord(Vector3(0, 0, 0)), c.expected)) << c.m44;
	}

	// A vector of length 0 comes back as it was, even through a NaN matrix.
	Matrix broken = math::matIdentity();
	broken.m11 = NaN;
	EXPECT_TRUE(sameBits(broken.TransformNormal(Vector3(-0.0f, 0, 0)), Vector3(-0.0f, 0, 0)));
	EXPECT_TRUE(sameBits(math::matScale(2).TransformNormal(Vector3(1, 0, 0)), Vector3(2, 0, 0)));

	// Moving the plane y = 0 up by 5 (through the inverse transpose).
	const math::Plane moved = math::matTranslation(0, 5, 0).InvTranspose().TransformPlane(math::Plane(0, 1, 0, 0));
	EXPECT_EQ(moved.a, 0.0f);
	EXPECT_EQ(moved.b, 1.0f);
	EXPECT_EQ(moved.c, 0.0f);
	EXPECT_EQ(moved.d, -5.0f);
	// The normal is normalised, d stays as computed.
	const math::Plane scaled = math::matScale(1, 2, 1).TransformPlane(math::Plane(0, 1, 0, 4));
	EXPECT_EQ(scaled.b, 1.0f);
	EXPECT_EQ(scaled.d, 4.0f);
}

TEST(MatrixTest, LookAtPlacesTheEyeAtTheOrigin)
{
	const Vector3 eye(1, 2, 3);
	const Vector3 at(4, 6, 3);
	const Vector3 up(0, 1, 0);
	EXPECT_TRUE(near(math::matLookAt(eye, at, up).TransformCoord(eye), Vector3(0, 0, 0), 1e-6f));
	EXPECT_TRUE(near(math::matLookAt(eye, at, up).TransformCoord(at), Vector3(0, 0, 5), 1e-5f));
	EXPECT_TRUE(near(math::matLookAtRH(eye, at, up).TransformCoord(eye), Vector3(0, 0, 0), 1e-6f));
	EXPECT_TRUE(near(math::matLookAtRH(eye, at, up).TransformCoord(at), Vector3(0, 0, -5), 1e-5f));
	// Left-handed: up stays up, and x points to the right of the view.
	EXPECT_TRUE(near(math::matLookAt(Vector3(0, 0, 0), Vector3(0, 0, 1), up).TransformCoord(Vector3(1, 1, 0)), Vector3(1, 1, 0), 1e-6f));
	EXPECT_TRUE(near(math::matLookAtRH(Vector3(0, 0, 0), Vector3(0, 0, -1), up).TransformCoord(Vector3(1, 1, 0)), Vector3(1, 1, 0), 1e-6f));

	// Degenerate views give zero axes and no NaN.
	const Matrix same = math::matLookAt(eye, eye, up);
	EXPECT_FALSE(hasNaN(same));
	EXPECT_TRUE(near(same, Matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 0.0f));
	const Matrix parallel = math::matLookAtRH(eye, Vector3(1, 9, 3), up);
	EXPECT_FALSE(hasNaN(parallel));
	EXPECT_EQ(parallel.m11, 0.0f);
	EXPECT_EQ(parallel.m12, 0.0f);
	EXPECT_EQ(parallel.m23, -1.0f);
}

TEST(MatrixTest, ViewportMapping)
{
	const Rect<int> viewport(10, 20, 640, 480);
	const Matrix view = math::matLookAt(Vector3(0, 0, -10), Vector3(0, 0, 0), Vector3(0, 1, 0));
	const Matrix projection = math::matPerspFovLH(1.0f, 640.0f / 480.0f, 1, 100);
	const Matrix world = math::matTranslation(0, 0, 5);
	const Matrix combined = world * view * projection;

	// The view's centre lands on the viewport's centre; z is the clip z, not divided.
	const Vector3 centre = math::vec3Project(Vector3(0, 0, 0), viewport, combined);
	EXPECT_NEAR(centre.x, 10.0f + 320.0f, 1e-4f);
	EXPECT_NEAR(centre.y, 20.0f + 240.0f, 1e-4f);
	const Vector4 clip = combined.TransformVector4(Vector4(0, 0, 0, 1));
	EXPECT_EQ(centre.z, clip.z);
	EXPECT_NE(centre.z, clip.z / clip.w);
	EXPECT_TRUE(sameBits(math::vec3Project(Vector3(1, 2, 3), viewport, projection, view, world), math::vec3Project(Vector3(1, 2, 3), viewport, combined)));
	// Up in the world is up on the screen (smaller y).
	EXPECT_LT(math::vec3Project(Vector3(0, 1, 0), viewport, combined).y, centre.y);

	// With an orthographic projection (w = 1) unprojecting undoes projecting.
	const Matrix ortho = world * view * math::matOrthoLH(20, 15, 1, 100);
	test::FloatSource source(3);
	for (int i = 0; i < 100; ++i)
	{
		const Vector3 p(source.Ordinary() * 8, source.Ordinary() * 6, source.Ordinary() * 4);
		const Vector3 screen = math::vec3Project(p, viewport, ortho);
		EXPECT_TRUE(near(math::vec3Unproject(screen, viewport, ortho), p, 1e-5f)) << i;
		EXPECT_TRUE(sameBits(math::vec3Unproject(screen, viewport, math::matOrthoLH(20, 15, 1, 100), view, world), math::vec3Unproject(screen, viewport, ortho)));
	}
	// A perspective round trip misses, as the projected z is not divided.
	const Vector3 p(1, 2, 3);
	EXPECT_FALSE(near(math::vec3Unproject(math::vec3Project(p, viewport, combined), viewport, combined), p, 1e-3f));
	// A singular matrix unprojects through the identity.
	EXPECT_TRUE(near(math::vec3Unproject(Vector3(330, 260, 0.5f), viewport, Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)), Vector3(0, 0, 0.5f),
					 1e-6f));
}
