// The operations that work on four lanes at once give the same bits as their
// formulas evaluated one float at a time, from left to right.

#include "MathTestSupport.h"

#include "engine/Math/AABB.h"
#include "engine/Math/Matrix.h"
#include "engine/Math/Quaternion.h"
#include "engine/Math/Vector4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

using namespace vl;
using math::Matrix;
using math::Quaternion;
using math::Vector3;
using math::Vector4;
using test::sameBits;

namespace
{
	constexpr int InputCount = 100000;

	Matrix scalarProduct(const Matrix& a, const Matrix& b)
	{
		Matrix result;
		for (int i = 1; i <= 4; ++i)
			for (int j = 1; j <= 4; ++j)
				result(i, j) = a(i, 1) * b(1, j) + a(i, 2) * b(2, j) + a(i, 3) * b(3, j) + a(i, 4) * b(4, j);
		return result;
	}

	Vector4 scalarTransform(const Matrix& m, const Vector4& v)
	{
		return {v.x * m.m11 + v.y * m.m21 + v.z * m.m31 + v.w * m.m41, v.x * m.m12 + v.y * m.m22 + v.z * m.m32 + v.w * m.m42,
				v.x * m.m13 + v.y * m.m23 + v.z * m.m33 + v.w * m.m43, v.x * m.m14 + v.y * m.m24 + v.z * m.m34 + v.w * m.m44};
	}

	Vector3 scalarTransformCoord(const Matrix& m, const Vector3& p)
	{
		float x = p.x * m.m11 + p.y * m.m21 + p.z * m.m31 + m.m41;
		float y = p.x * m.m12 + p.y * m.m22 + p.z * m.m32 + m.m42;
		float z = p.x * m.m13 + p.y * m.m23 + p.z * m.m33 + m.m43;
		const float w = p.x * m.m14 + p.y * m.m24 + p.z * m.m34 + m.m44;
		if (w != 1.0f)
		{
			x = x / w;
			y = y / w;
			z = z / w;
		}
		return {x, y, z};
	}

	Vector3 scalarTransformNormal(const Matrix& m, const Vector3& n)
	{
		if (std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) == 0.0f)
			return n;
		return {n.x * m.m11 + n.y * m.m21 + n.z * m.m31, n.x * m.m12 + n.y * m.m22 + n.z * m.m32, n.x * m.m13 + n.y * m.m23 + n.z * m.m33};
	}

	Quaternion scalarInterpolate(const Quaternion& a, const Quaternion& b, float t)
	{
		const float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
		const float s = d < 0.0f ? -1.0f : 1.0f;
		return {s * t * b.w + (1.0f - t) * a.w, s * t * b.x + (1.0f - t) * a.x, s * t * b.y + (1.0f - t) * a.y, s * t * b.z + (1.0f - t) * a.z};
	}

	// The slab test one axis at a time, std::min and std::max in x, y, z
	// order; an axis without motion limits nothing inside the slab and
	// misses outside it, and a ray without any motion starts at t = 0.
	std::optional<Vector3> scalarSlab(const math::AABB& box, const math::Ray& ray)
	{
		constexpr float Infinity = std::numeric_limits<float>::infinity();
		const bool moves = ray.direction.x != 0.0f || ray.direction.y != 0.0f || ray.direction.z != 0.0f;
		float low[3];
		float high[3];
		for (std::uint8_t k = 0; k < 3; ++k)
		{
			const float minimum = box.center.GetByIndex(k) - box.extent.GetByIndex(k);
			const float maximum = box.center.GetByIndex(k) + box.extent.GetByIndex(k);
			const float origin = ray.origin.GetByIndex(k);
			if (ray.direction.GetByIndex(k) == 0.0f)
			{
				const bool within = minimum <= origin && origin <= maximum;
				low[k] = within ? (moves ? -Infinity : 0.0f) : Infinity;
				high[k] = within ? Infinity : -Infinity;
				continue;
			}
			const float t1 = (minimum - origin) * ray.dirFrac.GetByIndex(k);
			const float t2 = (maximum - origin) * ray.dirFrac.GetByIndex(k);
			low[k] = std::min(t1, t2);
			high[k] = std::max(t1, t2);
		}
		const float tMin = std::max(std::max(low[0], low[1]), low[2]);
		const float tMax = std::min(std::min(high[0], high[1]), high[2]);
		if (tMax < 0.0f || tMin > tMax)
			return std::nullopt;
		return Vector3(ray.origin.x + ray.direction.x * tMin, ray.origin.y + ray.direction.y * tMin, ray.origin.z + ray.direction.z * tMin);
	}

	::testing::AssertionResult sameBits4(float ax, float ay, float az, float aw, float bx, float by, float bz, float bw)
	{
		if (sameBits(ax, bx) && sameBits(ay, by) && sameBits(az, bz) && sameBits(aw, bw))
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << "(" << ax << ", " << ay << ", " << az << ", " << aw << ") vs (" << bx << ", " << by << ", " << bz << ", " << bw
											 << ")";
	}

	::testing::AssertionResult sameBits(const Vector4& a, const Vector4& b) { return sameBits4(a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w); }
	::testing::AssertionResult sameBits(const Quaternion& a, const Quaternion& b) { return sameBits4(a.w, a.x, a.y, a.z, b.w, b.x, b.y, b.z); }
}

TEST(SimdExactnessTest, MatrixOperationsMatchTheScalarSums)
{
	test::FloatSource source(86);
	for (int i = 0; i < InputCount; ++i)
	{
		const Matrix a = source.AnyMatrix();
		const Matrix b = source.AnyMatrix();
		ASSERT_TRUE(sameBits(a * b, scalarProduct(a, b))) << "input " << i;
		Matrix inPlace = a;
		inPlace *= inPlace;
		ASSERT_TRUE(sameBits(inPlace, scalarProduct(a, a))) << "input " << i;

		const Vector4 v = source.AnyVector4();
		ASSERT_TRUE(sameBits(a.TransformVector4(v), scalarTransform(a, v))) << "input " << i;
		// Every fourth matrix affine, so that w comes out as exactly 1 and
		// both branches run.
		Matrix m = a;
		if (i % 4 == 0)
		{
			m.m14 = m.m24 = m.m34 = 0.0f;
			m.m44 = 1.0f;
		}
		const Vector3 p = source.AnyVector3();
		ASSERT_TRUE(sameBits(m.TransformCoord(p), scalarTransformCoord(m, p))) << "input " << i;
		const Vector3 n = i % 8 == 1 ? Vector3(-0.0f, 1e-30f, 0.0f) : source.AnyVector3();
		ASSERT_TRUE(sameBits(m.TransformNormal(n), scalarTransformNormal(m, n))) << "input " << i;
	}
}

TEST(SimdExactnessTest, VectorAndQuaternionLanesMatchTheScalarFormulas)
{
	test::FloatSource source(860);
	for (int i = 0; i < InputCount; ++i)
	{
		const Vector4 a = source.AnyVector4();
		const Vector4 b = source.AnyVector4();
		const float s = source.Any();
		ASSERT_TRUE(sameBits(a + b, Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w))) << "input " << i;
		ASSERT_TRUE(sameBits(a - b, Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w))) << "input " << i;
		ASSERT_TRUE(sameBits(-a, Vector4(-a.x, -a.y, -a.z, -a.w))) << "input " << i;
		ASSERT_TRUE(sameBits(a * s, Vector4(a.x * s, a.y * s, a.z * s, a.w * s))) << "input " << i;
		ASSERT_TRUE(sameBits(a / s, Vector4(a.x / s, a.y / s, a.z / s, a.w / s))) << "input " << i;

		const Quaternion q(a.x, a.y, a.z, a.w);
		const Quaternion r(b.x, b.y, b.z, b.w);
		// Blend weights mostly in [0, 1], sometimes anything.
		const float t = i % 16 == 0 ? s : source.Ordinary() * 0.5f + 0.5f;
		ASSERT_TRUE(sameBits(math::interpolate(q, r, t), scalarInterpolate(q, r, t))) << "input " << i;
		ASSERT_TRUE(sameBits(q * s, Quaternion(q.w * s, q.x * s, q.y * s, q.z * s))) << "input " << i;
		ASSERT_TRUE(sameBits(q + r, Quaternion(q.w + r.w, q.x + r.x, q.y + r.y, q.z + r.z))) << "input " << i;
	}
}

TEST(SimdExactnessTest, SlabTestMatchesTheAxisByAxisFormula)
{
	test::FloatSource source(8600);
	int hits = 0;
	for (int i = 0; i < InputCount; ++i)
	{
		// Ordinary boxes and rays, with some zero direction components and
		// some special values mixed in.
		const auto component = [&](int scale) { return i % 10 == 0 ? source.Any() : source.Ordinary() * static_cast<float>(scale); };
		const math::AABB box(Vector3(component(4), component(4), component(4)), Vector3(std::fabs(component(2)), std::fabs(component(2)), std::fabs(component(2))));
		// Aimed near the box, so that about half hit.
		const Vector3 origin(component(8), component(8), component(8));
		Vector3 direction = box.center + Vector3(component(3), component(3), component(3)) - origin;
		if (i % 3 == 0)
			(i % 9 == 0 ? direction.x : i % 9 == 3 ? direction.y : direction.z) = 0.0f;
		if (i % 100 == 1)
			direction = Vector3(0.0f, -0.0f, 0.0f);
		const math::Ray ray(origin, direction);
		const std::optional<Vector3> expected = scalarSlab(box, ray);
		const std::optional<Vector3> actual = box.Intersect(ray);
		ASSERT_EQ(actual.has_value(), expected.has_value()) << "input " << i;
		if (expected)
		{
			ASSERT_TRUE(sameBits(*actual, *expected)) << "input " << i;
			++hits;
		}
	}
	// Both outcomes occur often.
	EXPECT_GT(hits, InputCount / 10);
	EXPECT_LT(hits, InputCount * 9 / 10);
}
