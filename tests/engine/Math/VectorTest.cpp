#include "MathTestSupport.h"

#include "engine/Core/StructDeclaration.h"
#include "engine/Core/TypeId.h"
#include "engine/Math/AABB.h"
#include "engine/Math/Angles.h"
#include "engine/Math/Matrix.h"
#include "engine/Math/MathTypes.h"
#include "engine/Math/OrientedBox.h"
#include "engine/Math/Plane.h"
#include "engine/Math/Quaternion.h"
#include "engine/Math/Ray.h"
#include "engine/Math/Rect.h"
#include "engine/Math/Sphere.h"
#include "engine/Math/Triangle.h"
#include "engine/Math/Vector2.h"
#include "engine/Math/Vector3.h"
#include "engine/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <type_traits>

using namespace vl;
using math::Rect;
using math::Vector2;
using math::Vector3;
using math::Vector4;
using test::bitsOf;
using test::NaN;
using test::sameBits;

namespace
{

	// Value layouts that files, script storage and the graphics code rely on.
	template <class T>
	constexpr bool plainValue = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>;

	static_assert(sizeof(Vector3) == 12 && offsetof(Vector3, x) == 0 && offsetof(Vector3, y) == 4 && offsetof(Vector3, z) == 8);
	static_assert(sizeof(Vector4) == 16 && offsetof(Vector4, w) == 12);
	static_assert(sizeof(math::Sphere) == 16 && offsetof(math::Sphere, radius) == 12);
	static_assert(sizeof(math::Quaternion) == 16 && offsetof(math::Quaternion, w) == 0 && offsetof(math::Quaternion, x) == 4 &&
				  offsetof(math::Quaternion, z) == 12);
	static_assert(sizeof(math::Matrix) == 64 && offsetof(math::Matrix, m11) == 0 && offsetof(math::Matrix, m14) == 12 && offsetof(math::Matrix, m23) == 4 * 6 &&
				  offsetof(math::Matrix, m41) == 4 * 12 && offsetof(math::Matrix, m44) == 4 * 15);
	static_assert(sizeof(math::Plane) == 16 && offsetof(math::Plane, d) == 12);
	static_assert(sizeof(math::Ray) == 36 && offsetof(math::Ray, direction) == 12 && offsetof(math::Ray, dirFrac) == 24);
	static_assert(sizeof(math::AABB) == 24 && offsetof(math::AABB, extent) == 12);
	static_assert(sizeof(Rect<int>) == 16 && sizeof(Vector2<int>) == 8 && sizeof(Vector2<float>) == 8);
	static_assert(plainValue<Vector2<int>> && plainValue<Vector2<float>> && plainValue<Rect<int>> && plainValue<Rect<float>> && plainValue<Vector3> &&
				  plainValue<Vector4> && plainValue<math::Quaternion> && plainValue<math::Matrix> && plainValue<math::Plane> && plainValue<math::Ray> &&
				  plainValue<math::AABB> && plainValue<math::Sphere> && plainValue<math::OrientedBox>);
}

TEST(VectorTest, MatrixElementsLieRowByRow)
{
	const math::Matrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
	EXPECT_EQ(m(2, 3), 7.0f);
	EXPECT_EQ(m.m23, 7.0f);
	for (int row = 1; row <= 4; ++row)
		for (int column = 1; column <= 4; ++column)
			EXPECT_EQ(m.elements[4 * (row - 1) + (column - 1)], m(row, column));
}

TEST(VectorTest, Vector2AndRectOperations)
{
	// Integer halves truncate toward zero.
	EXPECT_EQ(Rect<int>(10, 20, 5, 7).GetCenter(), Vector2<int>(12, 23));
	EXPECT_EQ(Rect<int>(10, 20, -5, -7).GetCenter(), Vector2<int>(8, 17));
	EXPECT_EQ(Rect<float>(1, 2, 5, 7).GetCenter(), Vector2<float>(3.5f, 5.5f));
	EXPECT_EQ(Rect<int>(1, 2, 3, 4).AddPositionOffset({10, 20}), Rect<int>(11, 22, 3, 4));
	EXPECT_EQ(Rect<int>(1, 2, 3, 4).AddSize({10, 20}), Rect<int>(1, 2, 13, 24));
	EXPECT_EQ(Rect<int>(Vector2<int>(1, 2), Vector2<int>(3, 4)), Rect<int>(1, 2, 3, 4));
	EXPECT_TRUE(Rect<int>(1, 2, 0, 4).NullSize());
	EXPECT_TRUE(Rect<float>(1, 2, 3, 0).ZeroExtents());
	EXPECT_FALSE(Rect<int>(1, 2, 3, 4).NullSize());
	EXPECT_EQ(Rect<float>(1, 2, 3, 4) * Vector2<float>(2, 10), Rect<float>(2, 20, 6, 40));

	EXPECT_EQ(Vector2<int>(7, -7) / Vector2<int>(2, 2), Vector2<int>(3, -3));
	EXPECT_EQ(Vector2<int>(7, -7) / 2, Vector2<int>(3, -3));
	EXPECT_EQ(Vector2<int>(3, -3) * Vector2<int>(2, 5), Vector2<int>(6, -15));
	EXPECT_EQ(Vector2<int>(3, -3) * 2.5f, Vector2<int>(7, -7));
	Vector2<int> scaled(3, -3);
	scaled *= 0.5;
	EXPECT_EQ(scaled, Vector2<int>(1, -1));
	Vector2<int> both;
	both = 4;
	EXPECT_EQ(both, Vector2<int>(4, 4));
	EXPECT_EQ(-Vector2<int>(1, -2), Vector2<int>(-1, 2));
	EXPECT_EQ(Vector2<float>(Vector2<int>(3, -4)), Vector2<float>(3.0f, -4.0f));
	EXPECT_EQ(Vector2<float>(-3, 0.5f).Abs(), Vector2<float>(3, 0.5f));

	EXPECT_EQ(Vector2<int>(3, 4).Length(), 5.0f);
	// The sum of squares wraps in 32 bits before the square root, as the machine does.
	EXPECT_TRUE(std::isnan(Vector2<int>(46341, 0).Length()));
	EXPECT_EQ(Vector2<float>(3, 4).Length(), 5.0f);
	EXPECT_EQ(Vector2<float>(3, 4).Normal(), Vector2<float>(0.6f, 0.8f));
	EXPECT_EQ(Vector2<float>(0, 0).Normal(), Vector2<float>(0, 0));
	EXPECT_EQ(Vector2<int>(3, 4).Normal(), Vector2<int>(0, 0));
	EXPECT_EQ(Vector2<int>(0, 9).Normal(), Vector2<int>(0, 1));
	EXPECT_EQ(Vector2<float>(-2.5f, 0).Sign(), Vector2<float>(-1, 0));
	EXPECT_EQ(Vector2<float>(NaN, 3).Signum(), Vector2<int>(0, 1));
	EXPECT_TRUE(Vector2<int>(0, 0).IsNull());
	EXPECT_FALSE(Vector2<int>(0, 1).IsNull());
	EXPECT_TRUE(Vector2<int>(0, 1).NullSize());
	EXPECT_EQ(Vector2<int>::Max({1, 9}, {5, 2}), Vector2<int>(5, 9));
	// High is tested first, so a low above high still gives high.
	EXPECT_EQ(Vector2<int>::Clamp({0, 20}, {5, 5}, {10, 1}), Vector2<int>(5, 1));
	EXPECT_EQ(Vector2<float>::InterpolateFloor(0.25, {10.0f, -1.0f}, {2.0f, 1.0f}), Vector2<float>(4.0f, 0.0f));
	EXPECT_EQ(Vector2<int>::InterpolateFloor(0.5, {1, -1}, {0, 0}), Vector2<int>(0, -1));
}

TEST(VectorTest, Vector3ComparisonsAreNoOrdering)
{
	struct Case
	{
		Vector3 a;
		Vector3 b;
		bool less;
		bool lessEqual;
	};
	const Case cases[] = {
		{{1, 2, 3}, {2, 3, 4}, true, true},
		{{1, 2, 3}, {2, 2, 4}, false, true},
		{{1, 2, 3}, {1, 2, 3}, false, true},
		{{3, 0, 0}, {0, 3, 3}, false, false},
		{{NaN, 0, 0}, {1, 1, 1}, false, false},
		{{0, 0, 0}, {1, 1, NaN}, false, false},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.a < c.b, c.less) << c.a.x << " " << c.b.x;
		EXPECT_EQ(c.a <= c.b, c.lessEqual) << c.a.x << " " << c.b.x;
	}
	// Neither a < b nor b <= a.
	EXPECT_FALSE(Vector3(3, 0, 0) <= Vector3(0, 3, 3));
	EXPECT_FALSE(Vector3(0, 3, 3) <= Vector3(3, 0, 0));

	EXPECT_TRUE(Vector3(0.0f, 1, 2) == Vector3(-0.0f, 1, 2));
	EXPECT_FALSE(Vector3(NaN, 1, 2) == Vector3(NaN, 1, 2));
	EXPECT_TRUE(Vector3(NaN, 1, 2) != Vector3(NaN, 1, 2));
}

TEST(VectorTest, Vector3ComponentRules)
{
	// Max and Min keep this vector's component unless the other's is strictly beyond it.
	EXPECT_TRUE(sameBits(Vector3(1, NaN, 5).Max(Vector3(NaN, 7, 9)), Vector3(1, NaN, 9)));
	EXPECT_TRUE(sameBits(Vector3(1, NaN, 5).Min(Vector3(NaN, 7, 2)), Vector3(1, NaN, 2)));
	EXPECT_EQ(bitsOf(Vector3(0.0f, 0, 0).Max(Vector3(-0.0f, 0, 0)).x), bitsOf(0.0f));
	EXPECT_EQ(bitsOf(Vector3(-0.0f, 0, 0).Max(Vector3(0.0f, 0, 0)).x), bitsOf(-0.0f));

	const Vector3 v(1, 2, 3);
	EXPECT_EQ(v.GetByIndex(0), 1.0f);
	EXPECT_EQ(v.GetByIndex(1), 2.0f);
	EXPECT_EQ(v.GetByIndex(2), 3.0f);
	EXPECT_EQ(v.GetByIndex(7), 3.0f);
	EXPECT_EQ(v.GetByIndex(255), 3.0f);

	const Vector3 negated = -Vector3(0, 0, 0);
	EXPECT_EQ(bitsOf(negated.x), bitsOf(-0.0f));
	EXPECT_EQ(bitsOf(negated.z), bitsOf(-0.0f));
	EXPECT_EQ(bitsOf(Vector3(-0.0f, -2, 3).Abs().x), bitsOf(0.0f));
	EXPECT_EQ(Vector3(-1.5f, 2.5f, -0.5f).Floor(), Vector3(-2, 2, -1));
	EXPECT_EQ(Vector3(1, 0, 0).Cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
	EXPECT_EQ(Vector3(1, 2, 3).Dot(Vector3(4, 5, 6)), 32.0f);
	EXPECT_EQ(2.0f * Vector3(1, 2, 3), Vector3(2, 4, 6));
	Vector3 all(1, 2, 3);
	all = 5.0f;
	EXPECT_EQ(all, Vector3(5, 5, 5));
	EXPECT_EQ(Vector3(Vector2<float>(1, 2), 3), Vector3(1, 2, 3));
	// A true division per component: 1/3 is not 1 * (1/3) in floats for every value.
	EXPECT_EQ(bitsOf((Vector3(5, 5, 5) / 3.0f).x), bitsOf(5.0f / 3.0f));
}

TEST(VectorTest, Vector3NormalsOfZeroStayZero)
{
	const auto [unit, length] = Vector3(0, 3, 4).NormalLength();
	EXPECT_EQ(unit, Vector3(0, 0.6f, 0.8f));
	EXPECT_EQ(length, 5.0f);

	EXPECT_TRUE(sameBits(Vector3(0, 0, 0).Normal(), Vector3(0, 0, 0)));
	EXPECT_TRUE(sameBits(Vector3(-0.0f, 0, 0).Normal(), Vector3(0, 0, 0)));
	EXPECT_EQ(Vector3(0, 0, 0).NormalLength().second, 0.0f);
	Vector3 zero(-0.0f, 0, 0);
	zero.Normalize();
	EXPECT_TRUE(sameBits(zero, Vector3(-0.0f, 0, 0)));
	// Squares too small for a float have the length 0 as well.
	EXPECT_TRUE(sameBits(Vector3(1e-30f, 0, 0).Normal(), Vector3(0, 0, 0)));
	Vector3 tiny(1e-30f, 0, 0);
	tiny.Normalize();
	EXPECT_EQ(tiny.x, 1e-30f);
	// A NaN length divides.
	EXPECT_TRUE(std::isnan(Vector3(NaN, 1, 0).Normal().y));
}

TEST(VectorTest, Vector3InterpolateRoundsItsWeightsFromDouble)
{
	const Vector3 a(2, 4, 8);
	const Vector3 b(1, 2, 3);
	EXPECT_EQ(Vector3::Interpolate(1.0, a, b), a);
	EXPECT_EQ(Vector3::Interpolate(0.0, a, b), b);
	EXPECT_EQ(Vector3::Interpolate(0.25, a, b), a * 0.25f + b * 0.75f);
	// 1 - 0.9 rounded from double is 0.1f; 1 - 0.9f in floats would be one unit more.
	const Vector3 blended = Vector3::Interpolate(0.9, Vector3(0, 0, 0), Vector3(1, 1, 1));
	EXPECT_EQ(bitsOf(blended.x), bitsOf(0.1f));
	EXPECT_NE(bitsOf(blended.x), bitsOf(1.0f - 0.9f));
	// No clamping.
	EXPECT_EQ(Vector3::Interpolate(2.0, a, b), Vector3(3, 6, 13));
}

TEST(VectorTest, Vector4CrossAndNormal)
{
	// The cross product of three unit axes is the fourth, signed.
	EXPECT_EQ(Vector4(1, 0, 0, 0).Cross(Vector4(0, 1, 0, 0), Vector4(0, 0, 1, 0)), Vector4(0, 0, 0, -1));
	EXPECT_EQ(Vector4(0, 1, 0, 0).Cross(Vector4(0, 0, 1, 0), Vector4(0, 0, 0, 1)), Vector4(1, 0, 0, 0));
	// Integer inputs, worked out by hand from the minors.
	EXPECT_EQ(Vector4(1, 2, 3, 4).Cross(Vector4(2, 0, 1, 3), Vector4(0, 1, 5, 2)), Vector4(-21, -15, -3, 15));
	// The result is orthogonal to all three.
	test::FloatSource source(4);
	for (int i = 0; i < 100; ++i)
	{
		const Vector4 u(source.Ordinary(), source.Ordinary(), source.Ordinary(), source.Ordinary());
		const Vector4 v(source.Ordinary(), source.Ordinary(), source.Ordinary(), source.Ordinary());
		const Vector4 w(source.Ordinary(), source.Ordinary(), source.Ordinary(), source.Ordinary());
		const Vector4 k = u.Cross(v, w);
		for (const Vector4& other : {u, v, w})
			EXPECT_NEAR(k.x * other.x + k.y * other.y + k.z * other.z + k.w * other.w, 0.0f, 1e-5f);
	}

	EXPECT_EQ(Vector4(0, 0, 0, 0).normal(), Vector4(0, 0, 0, 0));
	const Vector4 v(0, 3, 0, 4);
	EXPECT_EQ(v.normal(), Vector4(0, 0.6f, 0, 0.8f));
	EXPECT_EQ(v, Vector4(0, 3, 0, 4));
	Vector4 inPlace = v;
	inPlace.Normalize();
	EXPECT_EQ(inPlace, Vector4(0, 0.6f, 0, 0.8f));
	EXPECT_EQ(bitsOf((-Vector4(0, 1, 2, 3)).x), bitsOf(-0.0f));
}

TEST(VectorTest, AngleConstantsByTheirBits)
{
	EXPECT_EQ(bitsOf(math::degToRad(1.0f)), 0x3C8EFA35u);
	EXPECT_EQ(bitsOf(math::radToDeg(1.0f)), 0x42652EE0u);
	EXPECT_EQ(math::radToDeg(1.0f), 57.2957763671875f);
	EXPECT_NE(math::radToDeg(1.0f), static_cast<float>(180.0 / 3.14159265358979323846));
	EXPECT_EQ(math::radToDeg(3.1415927f), 180.0f);
	EXPECT_EQ(math::toDegVector(Vector3(1, 0, -1)), Vector3(math::RadToDegFactor, 0, -math::RadToDegFactor));
	EXPECT_EQ(math::toRadVector(Vector3(1, 2, 0)), Vector3(math::DegToRadFactor, 2 * math::DegToRadFactor, 0));
	EXPECT_EQ(math::cotan(0.5f), 1.0f / std::tan(0.5f));
	const auto [sine, cosine] = math::sinCos(0.5f);
	EXPECT_EQ(sine, std::sin(0.5f));
	EXPECT_EQ(cosine, std::cos(0.5f));
}

TEST(VectorTest, Vector3StructDeclaration)
{
	const core::StructDeclaration declaration = Vector3::GenerateStructDeclaration();
	EXPECT_EQ(declaration.GetName(), sys::WStringView(u"Vector3"));
	ASSERT_EQ(declaration.GetNumEntries(), 3);
	const char16_t* names[] = {u"X", u"Y", u"Z"};
	for (std::uint8_t i = 0; i < 3; ++i)
	{
		const core::StructEntry& entry = declaration.GetEntries()[i];
		EXPECT_EQ(entry.GetName(), sys::WStringView(names[i]));
		EXPECT_EQ(entry.GetOffset(), 4u * i);
		EXPECT_EQ(entry.GetTypeId(), core::TypeId(core::VariableType::Float));
	}
}

TEST(VectorTest, SphereAgainstPlanesAndRays)
{
	const math::Sphere sphere(0, 0, 0, 1);
	EXPECT_EQ(sphere.GetCenter(), Vector3(0, 0, 0));
	const math::Ray along(Vector3(0, 0, -5), Vector3(0, 0, 2));
	ASSERT_TRUE(sphere.Intersect(along).has_value());
	EXPECT_EQ(*sphere.Intersect(along), Vector3(0, 0, -1));
	EXPECT_FALSE(sphere.Intersect(math::Ray(Vector3(0, 0, -5), Vector3(0, 0, -1))).has_value());
	EXPECT_FALSE(sphere.Intersect(math::Ray(Vector3(0, 5, -5), Vector3(0, 0, 1))).has_value());
	// From inside: the origin itself.
	EXPECT_EQ(sphere.Intersect(math::Ray(Vector3(0.5f, 0, 0), Vector3(1, 0, 0))), Vector3(0.5f, 0, 0));
	EXPECT_EQ(sphere.Intersect(math::Ray(Vector3(0, 0, 0), Vector3(0, 0, 0))), Vector3(0, 0, 0));

	struct Case
	{
		math::Plane plane;
		bool inside;
	};
	const Case cases[] = {
		{math::Plane(0, 1, 0, 0), true},	// through the centre
		{math::Plane(0, 1, 0, 0.5f), true}, // centre on the normal's side
		{math::Plane(0, 1, 0, -0.5f), true}, // centre behind, but within the radius
		{math::Plane(0, 1, 0, -1.0f), false}, // touching from behind
		{math::Plane(0, 1, 0, -2.0f), false},
		{math::Plane(0, NaN, 0, 0), false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(sphere.InsidePlane(c.plane), c.inside) << c.plane.d;
}

TEST(VectorTest, TriangleRayTest)
{
	const math::Triangle triangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
	EXPECT_EQ(triangle.GetNormal(), Vector3(0, 0, 1));
	EXPECT_EQ(triangle.GetType(), 4u);
	EXPECT_EQ(triangle.GetCenter(), Vector3(0, 0, 0));

	Vector3 hit(9, 9, 9);
	EXPECT_TRUE(triangle.Intersect(math::Ray(Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -1)), &hit));
	EXPECT_EQ(hit, Vector3(0.25f, 0.25f, 0));
	// Behind the origin counts.
	hit = Vector3(9, 9, 9);
	EXPECT_TRUE(triangle.Intersect(math::Ray(Vector3(0.25f, 0.25f, 1), Vector3(0, 0, 1)), &hit));
	EXPECT_EQ(hit, Vector3(0.25f, 0.25f, 0));
	EXPECT_TRUE(triangle.Intersect(math::Ray(Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -1)), nullptr));
	// Outside the triangle, and parallel: no hit, the point left alone.
	hit = Vector3(9, 9, 9);
	EXPECT_FALSE(triangle.Intersect(math::Ray(Vector3(0.75f, 0.75f, 1), Vector3(0, 0, -1)), &hit));
	EXPECT_FALSE(triangle.Intersect(math::Ray(Vector3(0.25f, 0.25f, 1), Vector3(1, 0, 0)), &hit));
	EXPECT_EQ(hit, Vector3(9, 9, 9));
	// |det| just below 0.0001 misses, at it hits.
	EXPECT_FALSE(triangle.Intersect(math::Ray(Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -0.0000999f)), nullptr));
	EXPECT_TRUE(triangle.Intersect(math::Ray(Vector3(0.25f, 0.25f, 1), Vector3(0, 0, -0.0001f)), nullptr));

	const math::Triangle degenerate(Vector3(1, 1, 1), Vector3(2, 2, 2), Vector3(3, 3, 3));
	EXPECT_EQ(degenerate.GetNormal(), Vector3(0, 0, 0));
	const math::Triangle empty;
	EXPECT_EQ(empty.GetA(), Vector3(0, 0, 0));
	EXPECT_EQ(empty.GetNormal(), Vector3(0, 0, 0));
	EXPECT_EQ(empty.GetType(), 4u);
}
