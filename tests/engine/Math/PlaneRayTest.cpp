#include "MathTestSupport.h"

#include "engine/Math/Plane.h"
#include "engine/Math/Ray.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vl;
using math::Plane;
using math::Ray;
using math::Vector3;
using test::NaN;
using test::sameBits;

namespace
{

	::testing::AssertionResult planeIs(const Plane& plane, float a, float b, float c, float d)
	{
		if (sameBits(plane.a, a) && sameBits(plane.b, b) && sameBits(plane.c, c) && sameBits(plane.d, d))
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << "(" << plane.a << ", " << plane.b << ", " << plane.c << ", " << plane.d << ")";
	}
}

TEST(PlaneRayTest, ConstructionAndNormalisation)
{
	const Plane throughPoint(Vector3(0, 1, 0), Vector3(0, 5, 0));
	EXPECT_TRUE(planeIs(throughPoint, 0, 1, 0, -5));
	EXPECT_EQ(throughPoint.Dot(Vector3(1, 7, 2)), 2.0f);
	// The two-vector form keeps the normal as given.
	EXPECT_TRUE(planeIs(Plane(Vector3(0, 2, 0), Vector3(0, 5, 0)), 0, 2, 0, -10));

	// The four-float constructor scales only the normal.
	EXPECT_TRUE(planeIs(Plane(0, 2, 0, 5), 0, 1, 0, 5));
	EXPECT_TRUE(planeIs(Plane(3, 0, 4, 10), 0.6f, 0, 0.8f, 10));
	EXPECT_TRUE(planeIs(Plane(0, 0, 0, 5), 0, 0, 0, 5));

	// Set stores as given; Normalize scales all four.
	Plane plane;
	EXPECT_TRUE(planeIs(plane, 0, 0, 0, 0));
	plane.Set(0, 2, 0, 4);
	EXPECT_TRUE(planeIs(plane, 0, 2, 0, 4));
	plane.Normalize();
	EXPECT_TRUE(planeIs(plane, 0, 1, 0, 2));
	plane.Set(0, 0, 0, 3);
	plane.Normalize();
	EXPECT_TRUE(planeIs(plane, 0, 0, 0, 0));
	plane.Set(Vector3(0, 0, 2), Vector3(1, 1, 1));
	EXPECT_TRUE(planeIs(plane, 0, 0, 2, -2));
}

TEST(PlaneRayTest, LineAndRayIntersections)
{
	const Plane ground(Vector3(0, 1, 0), Vector3(0, 5, 0));
	// The line's point lies beyond both given points.
	EXPECT_EQ(ground.IntersectLine(Vector3(0, 0, 0), Vector3(0, 1, 0)), Vector3(0, 5, 0));
	EXPECT_EQ(ground.IntersectLine(Vector3(0, 7, 0), Vector3(1, 6, 0)), Vector3(2, 5, 0));
	EXPECT_FALSE(ground.IntersectLine(Vector3(0, 0, 0), Vector3(1, 0, 1)).has_value());
	// A zero normal makes every line parallel.
	EXPECT_FALSE(Plane().IntersectLine(Vector3(0, 0, 0), Vector3(0, 1, 0)).has_value());

	// Behind the origin counts.
	EXPECT_EQ(ground.RayIntersect(Ray(Vector3(0, 0, 0), Vector3(0, -1, 0))), Vector3(0, 5, 0));
	EXPECT_EQ(ground.RayIntersect(Ray(Vector3(0, 0, 0), Vector3(0, 2, 0))), Vector3(0, 5, 0));
	// |n · direction| <= 0.001 misses, just above it hits.
	EXPECT_FALSE(ground.RayIntersect(Ray(Vector3(0, 0, 0), Vector3(1, 0.0005f, 0))).has_value());
	EXPECT_FALSE(ground.RayIntersect(Ray(Vector3(0, 0, 0), Vector3(1, 0.001f, 0))).has_value());
	EXPECT_FALSE(ground.RayIntersect(Ray(Vector3(0, 0, 0), Vector3(1, -0.001f, 0))).has_value());
	const auto justAbove = ground.RayIntersect(Ray(Vector3(0, 0, 0), Vector3(0, std::nextafter(0.001f, 1.0f), 0)));
	ASSERT_TRUE(justAbove.has_value());
	EXPECT_NEAR(justAbove->y, 5.0f, 1e-6f);
	EXPECT_FALSE(Plane().RayIntersect(Ray(Vector3(0, 0, 0), Vector3(0, 1, 0))).has_value());
}

TEST(PlaneRayTest, DirectionReciprocals)
{
	struct Case
	{
		Vector3 direction;
		Vector3 dirFrac;
	};
	const Case cases[] = {
		{{2, 0, -4}, {0.5f, 1, -0.25f}},
		{{0, -0.0f, 1}, {1, 1, 1}},
		{{NaN, 0, 3}, {NaN, 1, 1.0f / 3.0f}},
		{{1e-39f, 0, 0}, {std::numeric_limits<float>::infinity(), 1, 1}},
	};
	for (const Case& c : cases)
	{
		const Ray ray(Vector3(1, 2, 3), c.direction);
		EXPECT_TRUE(sameBits(ray.dirFrac, c.dirFrac));
		EXPECT_TRUE(sameBits(ray.origin, Vector3(1, 2, 3)));
		EXPECT_TRUE(sameBits(ray.direction, c.direction));
	}
	Ray ray(Vector3(0, 0, 0), Vector3(2, 0, -4));
	ray.SetDirection(Vector3(1, 1, 1));
	EXPECT_TRUE(sameBits(ray.dirFrac, Vector3(1, 1, 1)));
	ray.SetDirection(Vector3(0, 4, 0));
	EXPECT_TRUE(sameBits(ray.dirFrac, Vector3(1, 0.25f, 1)));
	EXPECT_TRUE(sameBits(ray.direction, Vector3(0, 4, 0)));
}
