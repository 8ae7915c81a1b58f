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
			// The direction and the float after it in one register, its first
			// three lanes tested against 0 at once.
			const impl::Float4 direction = impl::loadFloat4(reinterpret_cast<const unsigned char*>(&ray) + offsetof(Ray, direction));
			if (const int still = __builtin_ia32_movmskps(__builtin_bit_cast(impl::Float4, direction == 0.0f)) & 7) [[unlikely]]
				return IntersectWithStillAxes(ray, still);
			const Vector3 t1 = (GetMin() - ray.origin) * ray.dirFrac;
			const Vector3 t2 = (GetMax() - ray.origin) * ray.dirFrac;
			const Vector3 low(t2.x < t1.x ? t2.x : t1.x, t2.y < t1.y ? t2.y : t1.y, t2.z < t1.z ? t2.z : t1.z);
			const Vector3 high(t1.x < t2.x ? t2.x : t1.x, t1.y < t2.y ? t2.y : t1.y, t1.z < t2.z ? t2.z : t1.z);
			return PointAtEntry(ray, low, high);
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
