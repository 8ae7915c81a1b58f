#include "MathTestSupport.h"

#include "engine/Math/Angles.h"
#include "engine/Math/Matrix.h"
#include "engine/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl;
using math::Matrix;
using math::Quaternion;
using math::Vector3;
using test::near;

namespace
{
	::testing::AssertionResult quaternionIs(const Quaternion& q, float w, float x, float y, float z, float tolerance = 0.0f)
	{
		if (std::fabs(q.w - w) <= tolerance && std::fabs(q.x - x) <= tolerance && std::fabs(q.y - y) <= tolerance && std::fabs(q.z - z) <= tolerance)
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << "(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
	}

	Quaternion fromAxisAngle(Vector3 axis, float angle)
	{
		return Quaternion(std::cos(angle / 2), axis.Normal() * std::sin(angle / 2));
	}
}

TEST(QuaternionTest, IdentityAndArithmetic)
{
	Quaternion q(0.5f, 1, 2, 3);
	EXPECT_TRUE(quaternionIs(Quaternion(), 1, 0, 0, 0));
	q.Identity();
	EXPECT_TRUE(quaternionIs(q, 1, 0, 0, 0));
	EXPECT_TRUE(near(q.Matrix(), math::matIdentity(), 0.0f));
	EXPECT_EQ(q.TransformDirection(Vector3(1, -2, 3)), Vector3(1, -2, 3));
	// The vector part as given, not an axis and an angle.
	EXPECT_TRUE(quaternionIs(Quaternion(2, Vector3(3, 4, 5)), 2, 3, 4, 5));

	const Quaternion a(1, 2, 3, 4);
	const Quaternion b(5, 6, 7, 8);
	EXPECT_TRUE(quaternionIs(a + b, 6, 8, 10, 12));
	EXPECT_TRUE(quaternionIs(a * 2.0f, 2, 4, 6, 8));
	EXPECT_TRUE(quaternionIs(2.0f * a, 2, 4, 6, 8));
	Quaternion sum = a;
	sum += b;
	EXPECT_TRUE(sum == Quaternion(6, 8, 10, 12));
	EXPECT_TRUE(Quaternion(0.0f, 1, 1, 1) == Quaternion(-0.0f, 1, 1, 1));
	EXPECT_FALSE(Quaternion(std::nanf(""), 1, 1, 1) == Quaternion(std::nanf(""), 1, 1, 1));
	EXPECT_EQ(a.Dot(b), 70.0f);
	EXPECT_EQ(Quaternion(1, 2, 2, 4).Length(), 5.0f);
}

TEST(QuaternionTest, HamiltonProduct)
{
	struct Case
	{
		Quaternion a;
		Quaternion b;
		Quaternion product;
	};
	const Quaternion one(1, 0, 0, 0), i(0, 1, 0, 0), j(0, 0, 1, 0), k(0, 0, 0, 1);
	const Case cases[] = {
		{i, j, k},
		{j, i, k * -1.0f},
		{j, k, i},
		{k, i, j},
		{i, i, one * -1.0f},
		{Quaternion(1, 2, 3, 4), Quaternion(5, 6, 7, 8), Quaternion(-60, 12, 30, 24)},
	};
	for (const Case& c : cases)
		EXPECT_TRUE(c.a * c.b == c.product) << c.product.w << " " << c.product.x << " " << c.product.y << " " << c.product.z;

	// With row vectors, the product's matrix applies the right factor first.
	const Quaternion first = fromAxisAngle(Vector3(1, 2, 3), 0.4f);
	const Quaternion second = fromAxisAngle(Vector3(-2, 0, 1), 1.1f);
	EXPECT_TRUE(near((second * first).Matrix(), first.Matrix() * second.Matrix(), 1e-6f));
}

TEST(QuaternionTest, MatrixAndDirectionsMatchTheAxisRotation)
{
	const float angle = 0.8f;
	EXPECT_TRUE(near(Quaternion(std::cos(angle / 2), Vector3(0, 0, std::sin(angle / 2))).Matrix(), math::matRotationZ(angle), 1e-6f));
	test::FloatSource source(7);
	for (int n = 0; n < 200; ++n)
	{
		const Vector3 axis(source.Ordinary(), source.Ordinary(), source.Ordinary());
		const float turn = source.Ordinary() * 3.0f;
		const Quaternion q = fromAxisAngle(axis, turn);
		EXPECT_TRUE(near(q.Matrix(), math::matRotationAxis(axis, turn), 1e-6f)) << n;
		const Vector3 v(source.Ordinary(), source.Ordinary(), source.Ordinary());
		EXPECT_TRUE(near(q.TransformDirection(v), q.Matrix().TransformNormal(v), 1e-6f)) << n;
	}
}

TEST(QuaternionTest, NormalizeAndInterpolate)
{
	Quaternion zero(0, 0, 0, 0);
	zero.Normalize();
	EXPECT_TRUE(quaternionIs(zero, 1, 0, 0, 0));
	Quaternion scaled(2, 0, 0, 0);
	scaled.Normalize();
	EXPECT_TRUE(quaternionIs(scaled, 1, 0, 0, 0));
	Quaternion general(1, 2, 3, 4);
	general.Normalize();
	EXPECT_NEAR(general.Length(), 1.0f, 1e-6f);

	// The sign flip makes -q the same rotation as q: the blend is q itself.
	const Quaternion q = fromAxisAngle(Vector3(1, 1, 0), 0.9f);
	const Quaternion negated = q * -1.0f;
	EXPECT_TRUE(math::interpolate(q, negated, 0.5f) == q);
	EXPECT_TRUE(math::interpolate(q, negated, 0.0f) == q);
	EXPECT_TRUE(math::interpolate(q, negated, 1.0f) == q);
	// A linear blend of two unit quaternions is shorter than 1 between them.
	const Quaternion other = fromAxisAngle(Vector3(0, 0, 1), 2.0f);
	const Quaternion middle = math::interpolate(q, other, 0.5f);
	EXPECT_LT(middle.Length(), 0.99f);
	EXPECT_TRUE(quaternionIs(middle, (q.w + other.w) * 0.5f, (q.x + other.x) * 0.5f, (q.y + other.y) * 0.5f, (q.z + other.z) * 0.5f, 1e-7f));
	// A dot product of exactly 0 takes the positive sign.
	EXPECT_TRUE(math::interpolate(Quaternion(1, 0, 0, 0), Quaternion(0, 1, 0, 0), 0.25f) == Quaternion(0.75f, 0.25f, 0, 0));
}

TEST(QuaternionTest, EulerRoundTrips)
{
	const Vector3 angles[] = {
		{30, 20, 10}, {0, 0, 0}, {-170, 45, 120}, {179.5f, -89.5f, -179.5f}, {90, 89.5f, 90}, {-45, -30, 179}, {1, 2, 3},
	};
	for (const Vector3& v : angles)
	{
		const Quaternion q = math::quaternionFromYawPitchRoll(v);
		EXPECT_NEAR(q.Length(), 1.0f, 1e-6f);
		EXPECT_TRUE(near(q.Euler(), v, 1e-3f)) << v.x << " " << v.y << " " << v.z;
		// The rotation of the three angles in their order.
		const Matrix expected = math::matRotationX(math::degToRad(-v.z)) * math::matRotationY(math::degToRad(-v.y)) * math::matRotationZ(math::degToRad(v.x));
		EXPECT_TRUE(near(q.Matrix(), expected, 1e-6f)) << v.x << " " << v.y << " " << v.z;
		// The single angles agree with the Euler angles, in radians.
		const Vector3 euler = q.Euler();
		EXPECT_NEAR(q.Roll(), math::degToRad(euler.x), 1e-6f);
		EXPECT_NEAR(q.Pitch(), math::degToRad(euler.y), 1e-6f);
		EXPECT_NEAR(q.Yaw(), math::degToRad(euler.z), 1e-6f);
	}
}

TEST(QuaternionTest, PolesGiveExactlyNinetyDegrees)
{
	const float half = std::sqrt(0.5f);
	EXPECT_EQ(Quaternion(half, 0, -half, 0).Euler().y, 90.0f);
	EXPECT_EQ(Quaternion(half, 0, half, 0).Euler().y, -90.0f);
	EXPECT_EQ(math::quaternionFromYawPitchRoll(Vector3(10, 90, 20)).Euler().y, 90.0f);
	EXPECT_EQ(math::quaternionFromYawPitchRoll(Vector3(10, -90, 20)).Euler().y, -90.0f);

	// A quaternion that is not a unit one: Pitch leaves asin's range, Euler's
	// pole branches keep its second angle finite.
	const Quaternion stretched(0, 1, 0, 1);
	EXPECT_TRUE(std::isnan(stretched.Pitch()));
	EXPECT_EQ(stretched.Euler().y, 90.0f);
}
