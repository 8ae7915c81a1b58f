#pragma once
// The axis-aligned box: its centre and its half size per axis. The minimum
// corner is center - extent, the maximum center + extent; nothing enforces
// non-negative extents.

#include "engine/Math/Float4.h"
#include "engine/Math/Plane.h"
#include "engine/Math/Ray.h"
#include "engine/Math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vl::math
{
	struct AABB
	{
		Vector3 center;
		Vector3 extent;

		constexpr AABB() noexcept = default;
		constexpr AABB(float cx, float cy, float cz, float ex, float ey, float ez) noexcept : center(cx, cy, cz), extent(ex, ey, ez) {}
		constexpr AABB(Vector3 centerValue, Vector3 extentValue) noexcept : center(centerValue), extent(extentValue) {}

		constexpr Vector3 GetCenter() const noexcept { return center; }
		constexpr Vector3 GetMin() const noexcept { return center - extent; }
		constexpr Vector3 GetMax() const noexcept { return center + extent; }

		// Points on the faces are inside; a NaN is not.
		bool DotInside(Vector3 p) const noexcept
		{
			const Vector3 distance = (center - p).Abs();
			return extent.x >= distance.x && extent.y >= distance.y && extent.z >= distance.z;
		}

		// False when the box lies entirely on the negative side of the plane:
		// tests the corner furthest along the normal (for a NaN normal
		// component, the lower side of that axis).
		bool InsidePlane(Plane plane) const noexcept
		{
			const Vector3 corner(plane.a >= 0.0f ? center.x + extent.x : center.x - extent.x, plane.b >= 0.0f ? center.y + extent.y : center.y - extent.y,
								 plane.c >= 0.0f ? center.z + extent.z : center.z - extent.z);
			return plane.Dot(corner) >= 0.0f;
		}

		// The slab test: the point where the ray's line enters the box, behind
		// the origin when the origin lies inside; none when the box lies behind
		// the origin or the line misses it. Per axis t1 = (min - origin) dirFrac
		// and t2 = (max - origin) dirFrac; tMin is the largest std::min(t1, t2)
		// and tMax the smallest std::max(t1, t2), taken over x, y, z in order;
		// the point is origin + direction · tMin. An axis the ray does not move
		// along sets no limit when the origin lies within the box's extent on
		// it, and misses otherwise; a ray that moves along no axis gives its
		// origin when that lies inside.
		std::optional<Vector3> Intersect(const Ray& ray) const noexcept
		{
			using impl::Float4;
			const unsigned char* box = reinterpret_cast<const unsigned char*>(this);
			const unsigned char* line = reinterpret_cast<const unsigned char*>(&ray);
			// Whole registers, each read inside its record; the fourth lane holds a
			// neighbouring float and is not used. The extent and the reciprocals
			// are read from the float before them and shuffled into x, y, z order.
			const Float4 direction = impl::loadFloat4(line + offsetof(Ray, direction));
			if (const int still = __builtin_ia32_movmskps(__builtin_bit_cast(Float4, direction == 0.0f)) & 7) [[unlikely]]
				return IntersectWithStillAxes(ray, still);
			const Float4 center = impl::loadFloat4(box);
			const Float4 extentTail = impl::loadFloat4(box + offsetof(AABB, extent) - 4);
			const Float4 extent4 = __builtin_shuffle(extentTail, impl::Int4{1, 2, 3, 0});
			const Float4 origin = impl::loadFloat4(line);
			const Float4 fracTail = impl::loadFloat4(line + offsetof(Ray, dirFrac) - 4);
			const Float4 dirFrac = __builtin_shuffle(fracTail, impl::Int4{1, 2, 3, 0});
			const Float4 t1 = ((center - extent4) - origin) * dirFrac;
			const Float4 t2 = ((center + extent4) - origin) * dirFrac;
			const Float4 low = t2 < t1 ? t2 : t1;
			const Float4 high = t1 < t2 ? t2 : t1;
			float tMin = low[0] < low[1] ? low[1] : low[0];
			tMin = tMin < low[2] ? low[2] : tMin;
			float tMax = high[1] < high[0] ? high[1] : high[0];
			tMax = high[2] < tMax ? high[2] : tMax;
			if (tMax < 0.0f || tMin > tMax)
				return std::nullopt;
			const Float4 point = origin + direction * tMin;
			return Vector3(point[0], point[1], point[2]);
		}

	private:
		// origin + direction · tMin from the per-axis spans of t; none when the
		// spans do not overlap or end behind the origin.
		static std::optional<Vector3> PointAtEntry(const Ray& ray, const Vector3& low, const Vector3& high) noexcept
		{
			float tMin = low.x < low.y ? low.y : low.x;
			tMin = tMin < low.z ? low.z : tMin;
			float tMax = high.y < high.x ? high.y : high.x;
			tMax = high.z < tMax ? high.z : tMax;
			if (tMax < 0.0f || tMin > tMax)
				return std::nullopt;
			return ray.origin + ray.direction * tMin;
		}

		// The slab test of a ray with a zero direction component on the axes
		// of the mask `still` (bit 0 for x): such an axis spans everything when
		// the origin lies within the slab and nothing otherwise; with no axis
		// moving the span starts at t = 0, the origin.
		std::optional<Vector3> IntersectWithStillAxes(const Ray& ray, int still) const noexcept
		{
			constexpr float Infinity = __builtin_huge_valf();
			const Vector3 minimum = GetMin();
			const Vector3 maximum = GetMax();
			float low[3];
			float high[3];
			for (std::uint8_t axis = 0; axis < 3; ++axis)
			{
				const float origin = ray.origin.GetByIndex(axis);
				if (still & (1 << axis))
				{
					const bool within = minimum.GetByIndex(axis) <= origin && origin <= maximum.GetByIndex(axis);
					low[axis] = within ? (still == 7 ? 0.0f : -Infinity) : Infinity;
					high[axis] = within ? Infinity : -Infinity;
					continue;
				}
				const float t1 = (minimum.GetByIndex(axis) - origin) * ray.dirFrac.GetByIndex(axis);
				const float t2 = (maximum.GetByIndex(axis) - origin) * ray.dirFrac.GetByIndex(axis);
				low[axis] = t2 < t1 ? t2 : t1;
				high[axis] = t1 < t2 ? t2 : t1;
			}
			return PointAtEntry(ray, Vector3(low[0], low[1], low[2]), Vector3(high[0], high[1], high[2]));
		}
	};

	// The box with the minimum corner a and the maximum corner b.
	constexpr AABB makeExtentAABB(Vector3 a, Vector3 b) noexcept { return {(a + b) / 2.0f, (b - a) / 2.0f}; }
}
