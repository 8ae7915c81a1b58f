#pragma once
// The volume interface that height fields and triangles share, and their
// common base: a centre that SetCenter places relative to the volume's own
// origin, and the kind code.

#include "engine/Math/Vector3.h"

#include <cstdint>

namespace vl::math
{
	struct Plane;
	struct Ray;

	// The kind code of a volume.
	enum class Volumes : std::uint32_t
	{
		Heightfield = 1,
		Triangle = 4,
	};

	class IVolume
	{
	public:
		virtual ~IVolume() = default;

		virtual bool IsInside(const IVolume& other) const = 0;
		// A size measure of the volume.
		virtual float MaxExtents() const = 0;
		virtual void SetCenter(const Vector3& position) = 0;
		virtual const Vector3& GetCenter() const = 0;
		virtual unsigned int GetType() const = 0;
		virtual bool DotInside(const Vector3& point) const = 0;
		// Writes the hit point to `hit` when that is not null.
		virtual bool Intersect(const Ray& ray, Vector3* hit) const = 0;
		virtual bool InsidePlane(const Plane& plane) const = 0;
	};

	class BaseVolume : public IVolume
	{
	public:
		BaseVolume(const Vector3& position, Volumes type) noexcept : m_center(position), m_offset(position), m_type(type) {}
		BaseVolume(float x, float y, float z, Volumes type) noexcept : BaseVolume(Vector3(x, y, z), type) {}

		// No pair of volume kinds has a containment test: always false.
		bool IsInside(const IVolume& other) const override { return false; }
		// Centre = the volume's own origin + position.
		void SetCenter(const Vector3& position) override { m_center = m_offset + position; }
		const Vector3& GetCenter() const override { return m_center; }
		unsigned int GetType() const override { return static_cast<unsigned int>(m_type); }
		// The defaults of a volume without these tests: no point is inside, no
		// ray hits (the hit point is left alone), every plane is passed.
		bool DotInside(const Vector3& point) const override { return false; }
		bool Intersect(const Ray& ray, Vector3* hit) const override { return false; }
		bool InsidePlane(const Plane& plane) const override { return true; }

	private:
		Vector3 m_center;
		Vector3 m_offset;
		Volumes m_type;
	};
}
