#include "engine/Math/Intersection.h"

#include "engine/Math/AABB.h"
#include "engine/Math/OrientedBox.h"
#include "engine/Math/Sphere.h"
#include "engine/Math/Volume.h"

#include <cmath>
#include <cstdint>

namespace vl::math
{
	namespace
	{
		// A box for the separating axis test: an oriented box, or an
		// axis-aligned one with the unit axes.
		struct BoxFrame
		{
			Vector3 center;
			float extent[3];
			const Vector3* axes;
		};

		const Vector3 s_unitAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

		BoxFrame frameOf(const OrientedBox& box) noexcept { return {box.center, {box.extent.x, box.extent.y, box.extent.z}, box.axes}; }

		BoxFrame frameOf(const AABB& box) noexcept { return {box.center, {box.extent.x, box.extent.y, box.extent.z}, s_unitAxes}; }

		// The fifteen axes in order: A's, B's, then the nine cross products
		// A_i × B_j. Equality never separates. Sums run left to right as
		// written; the projection radii list the lower axis index first.
		bool overlap(const BoxFrame& a, const BoxFrame& b) noexcept
		{
			float r[3][3];
			float q[3][3];
			for (int i = 0; i < 3; ++i)
				for (int j = 0; j < 3; ++j)
				{
					r[i][j] = a.axes[i].Dot(b.axes[j]);
					q[i][j] = std::fabs(r[i][j]);
				}
			const Vector3 offset = b.center - a.center;
			const float t[3] = {offset.Dot(a.axes[0]), offset.Dot(a.axes[1]), offset.Dot(a.axes[2])};
			const float* ea = a.extent;
			const float* eb = b.extent;

			for (int i = 0; i < 3; ++i)
				if (std::fabs(t[i]) > ea[i] + eb[0] * q[i][0] + eb[1] * q[i][1] + eb[2] * q[i][2])
					return false;
			for (int j = 0; j < 3; ++j)
				if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ea[0] * q[0][j] + ea[1] * q[1][j] + ea[2] * q[2][j] + eb[j])
					return false;
			// For axis i of A: its two followers in cyclic order for the distance,
			// the same two in ascending order for the radius; likewise for j of B.
			constexpr int others[3][2] = {{1, 2}, {0, 2}, {0, 1}};
			for (int i = 0; i < 3; ++i)
			{
				const int next = (i + 1) % 3;
				const int afterNext = (i + 2) % 3;
				const int aLow = others[i][0];
				const int aHigh = others[i][1];
				for (int j = 0; j < 3; ++j)
				{
					const int bLow = others[j][0];
					const int bHigh = others[j][1];
					const float distance = std::fabs(t[afterNext] * r[next][j] - t[next] * r[afterNext][j]);
					const float radius = ea[aLow] * q[aHigh][j] + ea[aHigh] * q[aLow][j] + eb[bLow] * q[i][bHigh] + eb[bHigh] * q[i][bLow];
					if (distance > radius)
						return false;
				}
			}
			return true;
		}
	}

	bool intersects(const AABB& a, const AABB& b) noexcept
	{
		const Vector3 distance = (a.center - b.center).Abs();
		const Vector3 reach = a.extent + b.extent;
		return distance.x <= reach.x && distance.y <= reach.y && distance.z <= reach.z;
	}

	bool intersects(const AABB& box, const IVolume& volume)
	{
		// The sample counts come from the extents as unsigned 64-bit integers,
		// which only a value in [0, 2^64) converts to.
		constexpr float CountLimit = 18446744073709551616.0f;
		const auto countable = [](float extent) { return extent >= 0.0f && extent < CountLimit; };
		if (!countable(box.extent.x) || !countable(box.extent.z))
			return false;
		const std::uint64_t countX = static_cast<std::uint64_t>(box.extent.x);
		const std::uint64_t countZ = static_cast<std::uint64_t>(box.extent.z);
		const Vector3 corner = box.center - Vector3(static_cast<float>(countX), box.extent.y, static_cast<float>(countZ));
		for (std::uint64_t i = 0; i <= countX; ++i)
			for (std::uint64_t j = 0; j <= countZ; ++j)
				if (volume.DotInside(corner + Vector3(static_cast<float>(i), 0.0f, static_cast<float>(j))))
					return true;
		return false;
	}

	bool intersects(const AABB& box, const OrientedBox& obb) noexcept { return overlap(frameOf(obb), frameOf(box)); }

	bool intersects(const AABB& box, const Sphere& sphere) noexcept
	{
		const Vector3 closest = sphere.center.Max(box.GetMin()).Min(box.GetMax());
		return (closest - sphere.center).SquaredLength() < sphere.radius * sphere.radius;
	}

	bool intersects(const OrientedBox& a, const OrientedBox& b) noexcept { return overlap(frameOf(a), frameOf(b)); }

	bool intersects(const OrientedBox& obb, const Sphere& sphere) noexcept
	{
		const Vector3 offset = obb.ClosestPoint(sphere.center) - sphere.center;
		return offset.Dot(offset) <= sphere.radius * sphere.radius;
	}

	bool intersects(const Sphere& a, const Sphere& b) noexcept { return (a.center - b.center).Length() <= a.radius + b.radius; }
}
