#pragma once
// The engine's record of the output: the size of the back buffer that frames
// are rendered at, whether the game runs full screen, the display modes the
// render device offers and the monitors of the desktop. It only stores and
// checks; the render player system and the back end apply a size to the
// window and the swap chain.

#include "engine/Core/WindowModule.h"
#include "engine/Gfx/VideoMode.h"
#include "engine/Math/Rect.h"
#include "engine/Math/Vector2.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::gfx
{
	class Screen
	{
	public:
		using VideoModes = sys::Vector<VideoMode, std::uint8_t>;
		using Monitors = sys::Vector<core::MonitorInfo, std::uint8_t>;

		// The size starts as the last mode's (none: 0 by 0).
		Screen(VideoModes videoModes, Monitors monitors) noexcept;

		float GetMinZ() const noexcept { return 0.0f; }
		float GetMaxZ() const noexcept { return 1.0f; }
		// The back buffer's size in pixels, width first.
		math::Vector2<int> GetSize() const noexcept { return m_size; }
		math::Rect<int> GetRect() const noexcept { return math::Rect<int>(0, 0, m_size.x, m_size.y); }
		sys::ArrayView<const VideoMode, std::uint8_t> GetVideoModes() const noexcept { return m_vVideoModes; }
		sys::ArrayView<const core::MonitorInfo, std::uint8_t> GetMonitors() const noexcept { return m_vMonitors; }

		bool IsFullscreen() const noexcept { return m_fullscreen; }
		// Stores the flag only.
		void SetFullscreen(bool fullscreen) noexcept { m_fullscreen = fullscreen; }
		// Some mode has exactly this size.
		bool IsValidSize(math::Vector2<int> size) const noexcept;
		// Full screen refuses a size no mode has (with a warning); windowed
		// takes any.
		void Resize(math::Vector2<int> size);

	private:
		bool m_fullscreen = false;
		math::Vector2<int> m_size;
		VideoModes m_vVideoModes;
		Monitors m_vMonitors;
	};
}
