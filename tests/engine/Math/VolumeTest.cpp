#include "MathTestSupport.h"

#include "engine/Math/AABB.h"
#include "engine/Math/Frustum.h"
#include "engine/Math/Intersection.h"
#include "engine/Math/Matrix.h"
#include "engine/Math/OrientedBox.h"
#include "engine/Math/Sphere.h"
#include "engine/Math/Triangle.h"
#include "engine/Math/Volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vl;
using math::AABB;
using math::OrientedBox;
using math::Plane;
using math::Ray;
using math::Sphere;
using math::Vector3;
using test::near;
using test::Infinity;
using test::NaN;
using test::sameBits;

namespace
{

	// A volume that records the points it is asked about.
	class ProbeVolume final : public math::BaseVolume
	{
	public:
		explicit ProbeVolume(Vector3 position = Vector3()) : BaseVolume(position, math::Volumes::Triangle) {}

		float MaxExtents() const override { return 0.0f; }
		bool DotInside(const Vector3& point) const override
		{
			m_vAsked.push_back(point);
			return point == m_answerAt;
		}

		mutable std::vector<Vector3> m_vAsked;
		Vector3 m_answerAt{NaN, NaN, NaN};
	};

	OrientedBox unitCube(Vector3 center) { return OrientedBox(center, Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)); }

	// A unit cube turned 45 degrees about (1, -1, 0), as half-axis vectors.
	OrientedBox turnedCube(Vector3 center)
	{
		return OrientedBox(center, Vector3(0.85355339f, -0.14644661f, 0.5f), Vector3(-0.14644661f, 0.85355339f, 0.5f), Vector3(-0.5f, -0.5f, 0.70710678f));
	}
}

TEST(VolumeTest, BoxCornersPointsAndPlanes)
{
	const AABB box = math::makeExtentAABB(Vector3(0, 0, 0), Vector3(2, 4, 6));
	EXPECT_EQ(box.GetCenter(), Vector3(1, 2, 3));
	EXPECT_EQ(box.extent, Vector3(1, 2, 3));
	EXPECT_EQ(box.GetMin(), Vector3(0, 0, 0));
	EXPECT_EQ(box.GetMax(), Vector3(2, 4, 6));
	EXPECT_TRUE(AABB().center == Vector3() && AABB().extent == Vector3());
	EXPECT_TRUE(AABB(1, 2, 3, 4, 5, 6).center == Vector3(1, 2, 3) && AABB(1, 2, 3, 4, 5, 6).extent == Vector3(4, 5, 6));

	struct PointCase
	{
		Vector3 point;
		bool inside;
	};
	const PointCase points[] = {
		{{1, 2, 3}, true}, {{2, 2, 3}, true}, {{0, 4, 6}, true}, {{2.001f, 2, 3}, false}, {{1, -0.001f, 3}, false}, {{1, NaN, 3}, false},
	};
	for (const PointCase& c : points)
		EXPECT_EQ(box.DotInside(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;

	// The corner furthest along the normal decides.
	const AABB cube(Vector3(0, 0, 0), Vector3(1, 1, 1));
	struct PlaneCase
	{
		Plane plane;
		bool inside;
	};
	const PlaneCase planes[] = {
		{Plane(0, 1, 0, 0.5f), true},	{Plane(0, 1, 0, -1), true},	 {Plane(0, 1, 0, -1.5f), false},
		{Plane(0, -1, 0, -0.5f), true}, {Plane(0, -1, 0, -1.5f), false}, {Plane(1, 1, 1, -1.7f), true},
		{Plane(1, 1, 1, -1.8f), false}, {Plane(-1, 1, -1, -1.8f), false}, {Plane(-1, 1, -1, -1.7f), true},
	};
	for (const PlaneCase& c : planes)
		EXPECT_EQ(cube.InsidePlane(c.plane), c.inside) << c.plane.a << " " << c.plane.b << " " << c.plane.c << " " << c.plane.d;
}

TEST(VolumeTest, SlabTest)
{
	const AABB cube(Vector3(0, 0, 0), Vector3(1, 1, 1));
	struct Case
	{
		const char* name;
		Vector3 origin;
		Vector3 direction;
		bool hits;
		Vector3 point;
	};
	const Case cases[] = {
		{"straight on", {-5, 0.5f, 0.25f}, {1, 0, 0}, true, {-1, 0.5f, 0.25f}},
		{"slanted", {-5, -5, 0}, {1, 1, 0}, true, {-1, -1, 0}},
		{"slanted, long direction", {-5, -4, 0}, {4, 4, 0}, true, {-1, 0, 0}},
		{"down onto the top", {0.5f, 10, -0.5f}, {0, -2, 0}, true, {0.5f, 1, -0.5f}},
		{"from inside: the entry behind", {0, 0, 0}, {1, 0, 0}, true, {-1, 0, 0}},
		{"from inside, no direction: the origin", {0.5f, 0.5f, 0.5f}, {0, 0, 0}, true, {0.5f, 0.5f, 0.5f}},
		{"along a face", {-5, 1, 0}, {1, 0, 0}, true, {-1, 1, 0}},
		{"box behind", {5, 0, 0}, {1, 0, 0}, false, {}},
		{"passing beside", {-5, 1.5f, 0}, {1, 0, 0}, false, {}},
		{"beside on every axis", {-5, -5, -5}, {1, 0, 0}, false, {}},
		{"slanted past", {-5, -2.5f, 0}, {1, 1, 0}, false, {}},
		{"outside, no direction", {5, 0, 0}, {0, 0, 0}, false, {}},
	};
	for (const Case& c : cases)
	{
		const std::optional<Vector3> hit = cube.Intersect(Ray(c.origin, c.direction));
		ASSERT_EQ(hit.has_value(), c.hits) << c.name;
		if (c.hits)
		{
			EXPECT_TRUE(sameBits(*hit, c.point)) << c.name;
		}
	}
}

TEST(VolumeTest, BaseVolumeAndTriangle)
{
	ProbeVolume volume(Vector3(1, 2, 3));
	EXPECT_EQ(volume.GetCenter(), Vector3(1, 2, 3));
	volume.SetCenter(Vector3(5, 0, 0));
	EXPECT_EQ(volume.GetCenter(), Vector3(6, 2, 3));
	volume.SetCenter(Vector3(0, 0, 0));
	EXPECT_EQ(volume.GetCenter(), Vector3(1, 2, 3));
	EXPECT_FALSE(volume.IsInside(volume));
	Vector3 hit(7, 7, 7);
	EXPECT_FALSE(volume.Intersect(Ray(Vector3(), Vector3(1, 0, 0)), &hit));
	EXPECT_EQ(hit, Vector3(7, 7, 7));
	EXPECT_TRUE(volume.InsidePlane(Plane(0, 1, 0, -100)));

	const math::Triangle triangle(Vector3(1, -5, 2), Vector3(-3, 1, 0), Vector3(0, 2, -4));
	EXPECT_EQ(triangle.MaxExtents(), std::sqrt(50.0f));
	EXPECT_EQ(triangle.GetType(), static_cast<unsigned>(math::Volumes::Triangle));
}

TEST(VolumeTest, OrientedBoxFromHalfAxes)
{
	const OrientedBox box(Vector3(1, 1, 1), Vector3(0, 2, 0), Vector3(-3, 0, 0), Vector3(0, 0, 0));
	EXPECT_EQ(box.GetExtents(), Vector3(2, 3, 0));
	EXPECT_EQ(box.GetAxis(0), Vector3(0, 1, 0));
	EXPECT_EQ(box.GetAxis(1), Vector3(-1, 0, 0));
	EXPECT_EQ(box.GetAxis(2), Vector3(0, 0, 0));
	EXPECT_EQ(box.GetAxis(9), box.GetAxis(2));

	const OrientedBox cube = unitCube(Vector3(0, 0, 0));
	EXPECT_EQ(cube.ClosestPoint(Vector3(5, 0.5f, -7)), Vector3(1, 0.5f, -1));
	EXPECT_EQ(cube.ClosestPoint(Vector3(0.5f, 0.5f, 0.5f)), Vector3(0.5f, 0.5f, 0.5f));
	// Along the box's own axes: clamped to the extent on each.
	const OrientedBox turned = turnedCube(Vector3(1, 2, 3));
	const Vector3 outside = Vector3(1, 2, 3) + turned.GetAxis(0) * 5 + turned.GetAxis(1) * 0.5f - turned.GetAxis(2) * 3;
	EXPECT_TRUE(near(turned.ClosestPoint(outside), Vector3(1, 2, 3) + turned.GetAxis(0) + turned.GetAxis(1) * 0.5f - turned.GetAxis(2), 1e-6f));
}

TEST(VolumeTest, PairwiseOverlapTests)
{
	const AABB cube(Vector3(0, 0, 0), Vector3(1, 1, 1));
	struct BoxCase
	{
		Vector3 center;
		bool overlap;
	};
	// Against a second unit cube: touching faces and edges overlap.
	const BoxCase boxes[] = {
		{{2, 0, 0}, true}, {{2, 2, 2}, true}, {{2.001f, 0, 0}, false}, {{0, -2.5f, 0}, false}, {{1, 1, 1}, true}, {{0, 0, 0}, true},
	};
	for (const BoxCase& c : boxes)
	{
		EXPECT_EQ(math::intersects(cube, AABB(c.center, Vector3(1, 1, 1))), c.overlap) << c.center.x;
		// Oriented boxes with the same axes agree with the axis-aligned test.
		EXPECT_EQ(math::intersects(unitCube(Vector3(0, 0, 0)), unitCube(c.center)), c.overlap) << c.center.x;
		EXPECT_EQ(math::intersects(cube, unitCube(c.center)), c.overlap) << c.center.x;
	}

	// Only the axis A2 × B0 separates these two: no face of either box does.
	EXPECT_FALSE(math::intersects(unitCube(Vector3(0, 0, 0)), turnedCube(Vector3(2.3f, 2.3f, 0))));
	EXPECT_FALSE(math::intersects(turnedCube(Vector3(2.3f, 2.3f, 0)), unitCube(Vector3(0, 0, 0))));
	EXPECT_FALSE(math::intersects(cube, turnedCube(Vector3(2.3f, 2.3f, 0))));
	EXPECT_TRUE(math::intersects(unitCube(Vector3(0, 0, 0)), turnedCube(Vector3(2.1f, 2.1f, 0))));
	EXPECT_TRUE(math::intersects(cube, turnedCube(Vector3(2.1f, 2.1f, 0))));

	// Spheres: a box and a sphere that only touch do not overlap, an oriented
	// box and a sphere do, as do two spheres.
	EXPECT_FALSE(math::intersects(cube, Sphere(3, 0, 0, 2)));
	EXPECT_TRUE(math::intersects(cube, Sphere(3, 0, 0, 2.001f)));
	EXPECT_TRUE(math::intersects(cube, Sphere(0.5f, 0, 0, 0.1f)));
	EXPECT_FALSE(math::intersects(cube, Sphere(2, 2, 0, 1.4f)));
	EXPECT_TRUE(math::intersects(unitCube(Vector3(0, 0, 0)), Sphere(3, 0, 0, 2)));
	EXPECT_FALSE(math::intersects(unitCube(Vector3(0, 0, 0)), Sphere(3, 0, 0, 1.999f)));
	EXPECT_TRUE(math::intersects(Sphere(0, 0, 0, 1), Sphere(3, 0, 0, 2)));
	EXPECT_FALSE(math::intersects(Sphere(0, 0, 0, 1), Sphere(3, 0, 0, 1.999f)));
}

TEST(VolumeTest, PointSamplingOfAVolume)
{
	// Half extents sample once, at the centre of the bottom face.
	ProbeVolume single;
	EXPECT_FALSE(math::intersects(AABB(Vector3(10, 20, 30), Vector3(0.5f, 1, 0.5f)), single));
	ASSERT_EQ(single.m_vAsked.size(), 1u);
	EXPECT_EQ(single.m_vAsked[0], Vector3(10, 19, 30));

	// From the centre minus the whole extents up to the centre, x outer.
	ProbeVolume grid;
	EXPECT_FALSE(math::intersects(AABB(Vector3(0, 0, 0), Vector3(2.5f, 1, 1.2f)), grid));
	const std::vector<Vector3> expected = {{-2, -1, -1}, {-2, -1, 0}, {-1, -1, -1}, {-1, -1, 0}, {0, -1, -1}, {0, -1, 0}};
	EXPECT_EQ(grid.m_vAsked, expected);

	ProbeVolume found;
	found.m_answerAt = Vector3(-1, -1, -1);
	EXPECT_TRUE(math::intersects(AABB(Vector3(0, 0, 0), Vector3(2.5f, 1, 1.2f)), found));
	EXPECT_EQ(found.m_vAsked.size(), 3u);

	// Extents that do not count as sample numbers: nothing is sampled.
	for (const Vector3& extent : {Vector3(-1, 1, 1), Vector3(1, 1, -0.5f), Vector3(NaN, 1, 1), Vector3(1, 1, Infinity), Vector3(1e20f, 1, 1)})
	{
		ProbeVolume refused;
		EXPECT_FALSE(math::intersects(AABB(Vector3(0, 0, 0), extent), refused)) << extent.x << " " << extent.z;
		EXPECT_TRUE(refused.m_vAsked.empty()) << extent.x << " " << extent.z;
	}
}

TEST(VolumeTest, FrustumPlanes)
{
	// A camera at the origin looking along +z: near 1, far 10, 90 degrees.
	math::Frustum frustum;
	EXPECT_EQ(frustum.GetPlanes().Size(), 6u);
	frustum.CalculateFrustum(math::matLookAt(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0)) * math::matPerspFovLH(1.5707964f, 1, 1, 10));
	const auto planes = frustum.GetPlanes();
	ASSERT_EQ(planes.Size(), 6u);
	for (const Plane& plane : planes)
		EXPECT_NEAR(Vector3(plane.a, plane.b, plane.c).Length(), 1.0f, 1e-6f);
	// Near, far, left, right, bottom, top, all facing inwards.
	EXPECT_TRUE(near(Vector3(planes[0].a, planes[0].b, planes[0].c), Vector3(0, 0, 1), 1e-6f));
	EXPECT_NEAR(planes[0].d, -1.0f, 1e-5f);
	EXPECT_TRUE(near(Vector3(planes[1].a, planes[1].b, planes[1].c), Vector3(0, 0, -1), 1e-6f));
	EXPECT_NEAR(planes[1].d, 10.0f, 1e-4f);
	EXPECT_GT(planes[2].a, 0.5f);
	EXPECT_LT(planes[3].a, -0.5f);
	EXPECT_GT(planes[4].b, 0.5f);
	EXPECT_LT(planes[5].b, -0.5f);

	EXPECT_TRUE(frustum.DotInside(Vector3(0, 0, 5), 0));
	const Vector3 outside[] = {{0, 0, 0.5f}, {0, 0, 11}, {-6, 0, 5}, {6, 0, 5}, {0, -6, 5}, {0, 6, 5}, {NaN, 0, 5}};
	for (const Vector3& point : outside)
		EXPECT_FALSE(frustum.DotInside(point, 0)) << point.x << " " << point.y << " " << point.z;
	// Half a unit before the near plane: a negative limit lets a sphere of
	// radius 1 through, one of radius 0.25 not.
	EXPECT_TRUE(frustum.DotInside(Vector3(0, 0, 0.5f), -1.0f));
	EXPECT_FALSE(frustum.DotInside(Vector3(0, 0, 0.5f), -0.25f));

	// Equal third and fourth columns: the far plane's combination is zero; the
	// plane is all zero and passes every point at limit 0.
	const math::Matrix flat(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1);
	frustum.CalculateFrustum(flat);
	const Plane far = frustum.GetPlanes()[1];
	EXPECT_TRUE(far.a == 0 && far.b == 0 && far.c == 0 && far.d == 0);
	EXPECT_EQ(far.Dot(Vector3(0, 0, -1000)), 0.0f);
	EXPECT_TRUE(frustum.DotInside(Vector3(0, 0, 0.5f), 0));

	// A sphere is inside when it passes every plane.
	frustum.CalculateFrustum(math::matPerspFovLH(1.5707964f, 1, 1, 10));
	const auto insideAll = [&](const Sphere& sphere)
	{
		for (const Plane& plane : frustum.GetPlanes())
			if (!sphere.InsidePlane(plane))
				return false;
		return true;
	};
	EXPECT_TRUE(insideAll(Sphere(0, 0, 0.5f, 1)));
	EXPECT_FALSE(insideAll(Sphere(0, 0, 0.5f, 0.25f)));
}
