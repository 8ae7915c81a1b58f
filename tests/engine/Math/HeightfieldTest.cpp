#include "MathTestSupport.h"

#include "engine/Math/Heightfield.h"
#include "engine/Math/Ray.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>

using namespace vl;
using math::Heightfield;
using math::Ray;
using math::Vector3;
using test::near;
using test::NaN;
using test::sameBits;

namespace
{

	Heightfield::Rows makeRows(std::uint32_t rows, std::uint32_t columns, const std::function<float(std::uint32_t, std::uint32_t)>& height)
	{
		Heightfield::Rows result;
		for (std::uint32_t r = 0; r < rows; ++r)
		{
			Heightfield::Row row;
			for (std::uint32_t c = 0; c < columns; ++c)
				row.PushBack(height(r, c));
			result.PushBack(std::move(row));
		}
		return result;
	}

	Heightfield flat(std::uint32_t size, float height)
	{
		return Heightfield(makeRows(size, size, [=](std::uint32_t, std::uint32_t) { return height; }), size);
	}

	// A ridge along z: height 2 in the middle column of three, 0 beside it.
	Heightfield ridge() { return Heightfield(makeRows(3, 3, [](std::uint32_t, std::uint32_t c) { return c == 1 ? 2.0f : 0.0f; }), 3); }
}

TEST(HeightfieldTest, TwoTrianglesPerCellInRowOrder)
{
	const Heightfield field(makeRows(3, 3, [](std::uint32_t r, std::uint32_t c) { return static_cast<float>(10 * r + c); }), 3);
	ASSERT_EQ(field.GetTriangles().Size(), 8u);
	EXPECT_EQ(field.GetType(), 1u);
	EXPECT_EQ(field.GetCenter(), Vector3(0, 0, 0));
	// Sample (r, c) at (c - 1, 10 r + c, r - 1).
	const auto point = [](int r, int c) { return Vector3(static_cast<float>(c - 1), static_cast<float>(10 * r + c), static_cast<float>(r - 1)); };
	for (int r = 0; r < 2; ++r)
		for (int c = 0; c < 2; ++c)
		{
			const math::Triangle& first = field.GetTriangles()[2 * (r * 2 + c)];
			const math::Triangle& second = field.GetTriangles()[2 * (r * 2 + c) + 1];
			EXPECT_EQ(first.GetA(), point(r, c));
			EXPECT_EQ(first.GetB(), point(r + 1, c));
			EXPECT_EQ(first.GetC(), point(r, c + 1));
			EXPECT_EQ(second.GetA(), point(r + 1, c));
			EXPECT_EQ(second.GetB(), point(r, c + 1));
			EXPECT_EQ(second.GetC(), point(r + 1, c + 1));
		}
	// An even size puts the grid one unit further to the negative side.
	const Heightfield even = flat(4, 0);
	EXPECT_EQ(even.GetTriangles()[0].GetA(), Vector3(-2, 0, -2));
	EXPECT_EQ(even.GetTriangles()[17].GetC(), Vector3(1, 0, 1));
	EXPECT_EQ(flat(1, 5).GetTriangles().Size(), 0u);
	EXPECT_EQ(flat(0, 5).GetTriangles().Size(), 0u);
	EXPECT_EQ(flat(64, 0).MaxExtents(), 64.0f);
	EXPECT_EQ(flat(0, 0).MaxExtents(), 0.0f);
}

TEST(HeightfieldTest, RefusesAGridSmallerThanItsSize)
{
	struct Case
	{
		Heightfield::Rows rows;
		std::uint32_t size;
		std::string message;
	};
	Heightfield::Rows shortRow = makeRows(3, 3, [](std::uint32_t, std::uint32_t) { return 1.0f; });
	shortRow[1].PopBack();
	const Case cases[] = {
		{makeRows(2, 3, [](std::uint32_t, std::uint32_t) { return 1.0f; }), 3, "A height field of size 3 needs 3 rows of heights, but has 2."},
		{shortRow, 3, "A height field of size 3 needs 3 heights in every row, but row 1 has 2."},
		{Heightfield::Rows(), 1, "A height field of size 1 needs 1 rows of heights, but has 0."},
	};
	for (const Case& c : cases)
	{
		try
		{
			Heightfield field(c.rows, c.size);
			ADD_FAILURE() << "no error for " << c.message;
		}
		catch (const VLRuntimeError& error)
		{
			EXPECT_EQ(std::string(error.what()), c.message);
		}
	}
	// Longer rows and extra rows are fine; only the first size values count.
	Heightfield::Rows generous = makeRows(4, 5, [](std::uint32_t, std::uint32_t c) { return c < 3 ? 2.0f : 50.0f; });
	EXPECT_EQ(Heightfield(generous, 3).Height(0.9f, 0.9f), 2.0f);
}

TEST(HeightfieldTest, HeightInsideAndOutsideTheGrid)
{
	const Heightfield level = flat(3, 2);
	EXPECT_EQ(level.Height(0.25f, -0.5f), 2.0f);
	EXPECT_EQ(level.Height(-1, -1), 2.0f);
	// The far edges belong to the last cells.
	EXPECT_EQ(level.Height(1, 1), 2.0f);

	const Heightfield slope(makeRows(4, 4, [](std::uint32_t, std::uint32_t c) { return static_cast<float>(c); }), 4);
	EXPECT_NEAR(slope.Height(0.25f, 0.3f), 2.25f, 1e-6f);
	EXPECT_NEAR(slope.Height(-1.75f, -2.0f), 0.25f, 1e-6f);

	const float outside[][2] = {{1.01f, 0}, {-1.01f, 0}, {0, 1.5f}, {0, -7}, {NaN, 0}, {0, NaN}, {1e30f, 0}, {-1e30f, -1e30f}};
	for (const auto& position : outside)
		EXPECT_EQ(level.Height(position[0], position[1]), 0.0f) << position[0] << " " << position[1];

	// Every position around an even grid: inside it a height, outside 0, and
	// no read beyond the triangle list (the sanitizer build checks).
	for (float x = -4; x <= 4; x += 0.25f)
		for (float z = -4; z <= 4; z += 0.25f)
		{
			const bool over = x >= -2 && x <= 1 && z >= -2 && z <= 1;
			EXPECT_NEAR(slope.Height(x, z), over ? x + 2 : 0.0f, 1e-5f) << x << " " << z;
		}

	// A moved field answers at its new place.
	Heightfield moved = flat(3, 2);
	moved.SetCenter(Vector3(10, 5, 0));
	EXPECT_EQ(moved.Height(10.25f, -0.5f), 2.0f);
	EXPECT_EQ(moved.Height(0.25f, -0.5f), 0.0f);
}

TEST(HeightfieldTest, PointsUnderTheSurface)
{
	Heightfield level = flat(3, 2);
	EXPECT_TRUE(level.DotInside(Vector3(0.25f, 1, -0.5f)));
	EXPECT_TRUE(level.DotInside(Vector3(0.25f, 2, -0.5f)));
	EXPECT_FALSE(level.DotInside(Vector3(0.25f, 3, -0.5f)));
	EXPECT_FALSE(level.DotInside(Vector3(5, -100, 0)));
	EXPECT_FALSE(level.DotInside(Vector3(0, -100, -1.5f)));
	EXPECT_FALSE(level.DotInside(Vector3(NaN, 0, 0)));
	// Heights count from the centre.
	level.SetCenter(Vector3(10, 5, 0));
	EXPECT_TRUE(level.DotInside(Vector3(10.25f, 6, -0.5f)));
	EXPECT_FALSE(level.DotInside(Vector3(10.25f, 8, -0.5f)));
	EXPECT_FALSE(level.DotInside(Vector3(0.25f, 0, -0.5f)));
}

TEST(HeightfieldTest, RayIntersections)
{
	Heightfield level = flat(3, 2);
	Vector3 hit;
	EXPECT_TRUE(level.Intersect(Ray(Vector3(0.25f, 10, -0.5f), Vector3(0, -1, 0)), &hit));
	EXPECT_TRUE(sameBits(hit, Vector3(0.25f, 2, -0.5f)));
	EXPECT_TRUE(level.Intersect(Ray(Vector3(0.25f, 10, -0.5f), Vector3(0, -1, 0)), nullptr));
	// Behind the origin counts.
	EXPECT_TRUE(level.Intersect(Ray(Vector3(0.25f, 10, -0.5f), Vector3(0, 1, 0)), &hit));
	EXPECT_TRUE(sameBits(hit, Vector3(0.25f, 2, -0.5f)));
	// Beyond 1000 direction lengths: a hit, but the far point stays.
	EXPECT_TRUE(level.Intersect(Ray(Vector3(0.25f, 10, -0.5f), Vector3(0, -0.001f, 0)), &hit));
	EXPECT_TRUE(sameBits(hit, Vector3(0.25f, 10, -0.5f) + Vector3(0, -0.001f, 0) * 1000.0f));
	// Missing the grid leaves the far point too.
	EXPECT_FALSE(level.Intersect(Ray(Vector3(5, 10, 0), Vector3(0, -1, 0)), &hit));
	EXPECT_TRUE(sameBits(hit, Vector3(5, -990, 0)));
	EXPECT_FALSE(flat(1, 0).Intersect(Ray(Vector3(0, 10, 0), Vector3(0, -1, 0)), &hit));
	EXPECT_TRUE(sameBits(hit, Vector3(0, -990, 0)));

	// A ray across the ridge meets it twice; the nearer hit wins, whichever
	// triangle comes first in the list.
	const Heightfield mountain = ridge();
	EXPECT_TRUE(mountain.Intersect(Ray(Vector3(-5, 1, -0.5f), Vector3(1, 0, 0)), &hit));
	EXPECT_TRUE(near(hit, Vector3(-0.5f, 1, -0.5f), 1e-6f));
	EXPECT_TRUE(mountain.Intersect(Ray(Vector3(5, 1, -0.5f), Vector3(-1, 0, 0)), &hit));
	EXPECT_TRUE(near(hit, Vector3(0.5f, 1, -0.5f), 1e-6f));

	// A moved field: the ray in world coordinates, the hit as well.
	level.SetCenter(Vector3(10, 0, 0));
	EXPECT_TRUE(level.Intersect(Ray(Vector3(10.25f, 10, -0.5f), Vector3(0, -1, 0)), &hit));
	EXPECT_TRUE(sameBits(hit, Vector3(10.25f, 2, -0.5f)));
	EXPECT_FALSE(level.Intersect(Ray(Vector3(0.25f, 10, -0.5f), Vector3(0, -1, 0)), nullptr));
}

TEST(HeightfieldTest, CopyAndMove)
{
	const Heightfield source(makeRows(4, 4, [](std::uint32_t r, std::uint32_t c) { return static_cast<float>(r * c); }), 4);
	Heightfield copy(source);
	EXPECT_EQ(copy.GetTriangles().Size(), source.GetTriangles().Size());
	for (float x = -2; x <= 1; x += 0.5f)
		EXPECT_EQ(copy.Height(x, 0.3f), source.Height(x, 0.3f)) << x;

	Heightfield moved(std::move(copy));
	EXPECT_EQ(moved.Height(0.5f, 0.3f), source.Height(0.5f, 0.3f));
	EXPECT_EQ(copy.GetHeights().Size(), 0u);
	EXPECT_EQ(copy.GetTriangles().Size(), 0u);
	// The moved-from field keeps its size but reads nothing.
	EXPECT_EQ(copy.Height(0.5f, 0.3f), 0.0f);
	EXPECT_FALSE(copy.DotInside(Vector3(0.5f, -10, 0.3f)));
	EXPECT_FALSE(copy.Intersect(Ray(Vector3(0.5f, 10, 0.3f), Vector3(0, -1, 0)), nullptr));
}
