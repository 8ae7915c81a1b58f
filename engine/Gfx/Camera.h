#pragma once
// The cameras a render view hands to its passes and render systems. Every
// camera starts with its kind, which tells the two-dimensional camera from
// the three-dimensional one; cameras are plain copyable values.

#include "engine/Math/Vector2.h"

#include <cstdint>

namespace vl::gfx
{
	class Camera
	{
	public:
		enum class Mode : std::uint8_t
		{
			Mode2D = 0,
			Mode3D = 1,
		};

		Mode GetMode() const noexcept { return m_mode; }

	protected:
		explicit Camera(Mode mode) noexcept : m_mode(mode) {}
		Camera(const Camera&) noexcept = default;
		Camera& operator=(const Camera&) noexcept = default;
		~Camera() = default;

	private:
		Mode m_mode;
	};

	// Sets the kind of T and finds a T behind a camera of that kind.
	template <class T, Camera::Mode Kind>
	class CameraHelper : public Camera
	{
	public:
		// Null for a null camera or one of the other kind.
		static const T* Cast(const Camera* camera) noexcept
		{
			return camera && camera->GetMode() == Kind ? static_cast<const T*>(camera) : nullptr;
		}

	protected:
		CameraHelper() noexcept : Camera(Kind) {}
	};

	// Its position in the previous and the current tick, for interpolated
	// drawing, and the size of the area it shows.
	class Camera2D final : public CameraHelper<Camera2D, Camera::Mode::Mode2D>
	{
	public:
		Camera2D() noexcept = default;

		// The current position becomes the previous one.
		void CopyState() noexcept { m_lastPosition = m_position; }
		void SetPosition(math::Vector2<float> position) noexcept { m_position = position; }
		void SetSize(math::Vector2<int> size) noexcept { m_size = size; }

		math::Vector2<float> GetPosition() const noexcept { return m_position; }
		math::Vector2<float> GetLastPosition() const noexcept { return m_lastPosition; }
		math::Vector2<int> GetSize() const noexcept { return m_size; }

	private:
		math::Vector2<float> m_position;
		math::Vector2<float> m_lastPosition;
		math::Vector2<int> m_size;
	};
}
