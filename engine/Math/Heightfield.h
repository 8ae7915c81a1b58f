#pragma once
// A terrain volume: a square grid of `size` by `size` height samples one unit
// apart, turned once into two triangles per cell.
//
// In the field's own coordinates, with half = size / 2, sample (row r,
// column c) is the point (c - half, heights[r][c], r - half). The triangles
// of cell (r, c) sit at 2 (r (size - 1) + c) and the index after it:
// (P(r, c), P(r + 1, c), P(r, c + 1)) and (P(r + 1, c), P(r, c + 1),
// P(r + 1, c + 1)). SetCenter moves the field; queries take the centre off
// their positions and rays.

#include "engine/Math/Triangle.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>

namespace vl::math
{
	class Heightfield final : public BaseVolume
	{
	public:
		using Row = sys::Vector<float, std::uint32_t>;
		using Rows = sys::Vector<Row, std::uint32_t>;

		// Copies the samples (the first `size` values of the first `size` rows)
		// and builds the triangles. Throws VLRuntimeError, and makes nothing,
		// when there are fewer rows or a row has fewer values.
		Heightfield(const Rows& heights, std::uint32_t size);
		Heightfield(const Heightfield&) = default;
		// The source keeps no samples and no triangles.
		Heightfield(Heightfield&&) noexcept = default;

		const Rows& GetHeights() const noexcept { return m_vHeights; }
		const sys::Vector<Triangle, std::uint32_t>& GetTriangles() const noexcept { return m_vTriangles; }

		// The surface height above the centre at the position (x, z); 0 outside
		// the grid.
		float Height(float x, float z) const noexcept;
		// Whether the point lies over the grid and not above the surface.
		bool DotInside(const Vector3& point) const override;
		// Whether the ray's line meets the surface (behind its origin as well).
		// `hit` first receives the far point origin + direction · 1000, then
		// every nearer hit, an earlier triangle keeping the place on a tie.
		bool Intersect(const Ray& ray, Vector3* hit) const override;
		// The grid size.
		float MaxExtents() const override;

	private:
		// The surface height at a position relative to the centre, or none
		// outside the grid.
		std::optional<float> SurfaceHeight(float localX, float localZ) const noexcept;

		std::uint32_t m_size;
		Rows m_vHeights;
		sys::Vector<Triangle, std::uint32_t> m_vTriangles;
	};
}
