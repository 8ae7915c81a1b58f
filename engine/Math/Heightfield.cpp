#include "engine/Math/Heightfield.h"

#include "engine/Math/Ray.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <cmath>

namespace vl::math
{
	namespace
	{
		// Rays for the height lookup start this high and point straight down;
		// the triangle test reports surfaces above the start as well.
		constexpr float ProbeHeight = 100.0f;
		// Intersect's first answer lies this many direction lengths along the ray.
		constexpr float FarDistance = 1000.0f;

		void checkGrid(const Heightfield::Rows& heights, std::uint32_t size)
		{
			if (heights.Size() < size)
				throw VLRuntimeError(sys::format("A height field of size {0} needs {0} rows of heights, but has {1}.", size, heights.Size()));
			for (std::uint32_t row = 0; row < size; ++row)
				if (heights[row].Size() < size)
					throw VLRuntimeError(
						sys::format("A height field of size {0} needs {0} heights in every row, but row {1} has {2}.", size, row, heights[row].Size()));
		}
	}

	Heightfield::Heightfield(const Rows& heights, std::uint32_t size) : BaseVolume(Vector3(), Volumes::Heightfield), m_size(size)
	{
		checkGrid(heights, size);
		m_vHeights = heights;
		if (size < 2)
			return;
		const std::int32_t half = static_cast<std::int32_t>(size) / 2;
		const auto point = [&](std::uint32_t row, std::uint32_t column)
		{ return Vector3(static_cast<float>(static_cast<std::int32_t>(column) - half), heights[row][column], static_cast<float>(static_cast<std::int32_t>(row) - half)); };
		const std::uint64_t cells = std::uint64_t(size - 1) * (size - 1);
		m_vTriangles.Reserve(2 * cells);
		for (std::uint32_t row = 0; row + 1 < size; ++row)
			for (std::uint32_t column = 0; column + 1 < size; ++column)
			{
				m_vTriangles.EmplaceBack(point(row, column), point(row + 1, column), point(row, column + 1));
				m_vTriangles.EmplaceBack(point(row + 1, column), point(row, column + 1), point(row + 1, column + 1));
			}
	}

	std::optional<float> Heightfield::SurfaceHeight(float localX, float localZ) const noexcept
	{
		if (m_size < 2)
			return std::nullopt;
		// Grid coordinates: 0 at the first sample, size - 1 at the last. The
		// far edge belongs to the last cell. A NaN fails the range test.
		const float half = static_cast<float>(m_size >> 1);
		const float gridX = localX + half;
		const float gridZ = localZ + half;
		const float last = static_cast<float>(m_size - 1);
		if (!(gridX >= 0.0f && gridX <= last && gridZ >= 0.0f && gridZ <= last))
			return std::nullopt;
		const std::uint32_t column = std::min(static_cast<std::uint32_t>(gridX), m_size - 2);
		const std::uint32_t row = std::min(static_cast<std::uint32_t>(gridZ), m_size - 2);
		const std::uint64_t first = 2 * (std::uint64_t(row) * (m_size - 1) + column);
		// A moved-from field keeps its size but has no triangles.
		if (first + 1 >= m_vTriangles.Size())
			return std::nullopt;
		const Ray probe(Vector3(localX, ProbeHeight, localZ), Vector3(0.0f, -1.0f, 0.0f));
		Vector3 hit;
		if (m_vTriangles[first].Intersect(probe, &hit) || m_vTriangles[first + 1].Intersect(probe, &hit))
			return hit.y;
		return std::nullopt;
	}

	float Heightfield::Height(float x, float z) const noexcept
	{
		const Vector3& center = GetCenter();
		return SurfaceHeight(x - center.x, z - center.z).value_or(0.0f);
	}

	bool Heightfield::DotInside(const Vector3& point) const
	{
		const Vector3 local = point - GetCenter();
		const std::optional<float> surface = SurfaceHeight(local.x, local.z);
		return surface && *surface >= local.y;
	}

	bool Heightfield::Intersect(const Ray& ray, Vector3* hit) const
	{
		if (hit)
			*hit = ray.origin + ray.direction * FarDistance;
		Ray local = ray;
		local.origin = ray.origin - GetCenter();
		bool found = false;
		Vector3 point;
		for (const Triangle& triangle : m_vTriangles)
		{
			if (!triangle.Intersect(local, &point))
				continue;
			found = true;
			if (!hit)
				break;
			if ((point - local.origin).Length() < (*hit - ray.origin).Length())
				*hit = point + GetCenter();
		}
		return found;
	}

	float Heightfield::MaxExtents() const { return static_cast<float>(std::sqrt(static_cast<double>(m_size * m_size))); }
}
