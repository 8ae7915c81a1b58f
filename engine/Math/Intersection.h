#pragma once
// Overlap tests between pairs of volumes. The box pairs use the separating
// axis test over fifteen axes, where touching boxes overlap.

namespace vl::math
{
	struct AABB;
	class IVolume;
	struct OrientedBox;
	struct Sphere;

	// |centre difference| <= sum of the extents on every axis.
	bool intersects(const AABB& a, const AABB& b) noexcept;
	// Samples the volume's DotInside at whole-unit steps over the box's bottom
	// face, from centre - trunc(extent) up to the centre on x and z. A box with
	// a negative or NaN extent, or one too large to count, samples nothing.
	bool intersects(const AABB& box, const IVolume& volume);
	bool intersects(const AABB& box, const OrientedBox& obb) noexcept;
	// The closest point of the box strictly inside the sphere (touching misses).
	bool intersects(const AABB& box, const Sphere& sphere) noexcept;
	bool intersects(const OrientedBox& a, const OrientedBox& b) noexcept;
	// The closest point of the box within the sphere (touching overlaps).
	bool intersects(const OrientedBox& obb, const Sphere& sphere) noexcept;
	bool intersects(const Sphere& a, const Sphere& b) noexcept;
}
