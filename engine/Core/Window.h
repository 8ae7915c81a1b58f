#pragma once
// One window of the window module: its handle, the placement the engine
// asked for (the outer rectangle) and the offset of its client area. The
// engine has one, the main window; full screen means a window without a
// full caption, placed over a whole display.

#include "engine/Math/Vector2.h"
#include "platform/window/WindowTypes.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::core
{
	class Window
	{
	public:
		// The window has no caption yet: its client area is the whole rectangle.
		Window(platform::WindowHandle handle, platform::InstanceHandle instance, std::int32_t x, std::int32_t y, std::int32_t width,
			std::int32_t height) noexcept;
		Window(const Window&) = delete;
		Window& operator=(const Window&) = delete;

		platform::WindowHandle GetHandle() const noexcept { return m_handle; }
		math::Vector2<int> GetPosition() const noexcept { return {m_x, m_y}; }
		math::Vector2<int> GetSize() const noexcept { return {m_width, m_height}; }
		// From the outer rectangle's top-left corner to the client area's.
		math::Vector2<int> GetClientAreaOffset() const noexcept { return m_clientAreaOffset; }

		// Move or resize only when the value differs from the stored one.
		void SetPosition(math::Vector2<int> position);
		void SetSize(math::Vector2<int> size);
		// Places the window in the middle of an area of that size at (0, 0).
		void Center(math::Vector2<int> areaSize);
		// At most 255 characters of the title are kept.
		void SetTitle(sys::WStringView title);
		// Windowed: the stored rectangle becomes the client area of a window
		// with a caption, grown around it. Full screen: no caption, the stored
		// rectangle stays.
		void SetWindowed(bool windowed);

		// True when the window lacks a full caption.
		bool IsFullscreen() const;
		static bool IsFullscreen(platform::WindowHandle handle);
		bool IsForeground() const;
		void BringToFront();
		void Destroy();

	private:
		void ApplyPlacement(bool move);

		platform::WindowHandle m_handle;
		platform::InstanceHandle m_instance;
		std::int32_t m_x;
		std::int32_t m_y;
		std::int32_t m_width;
		std::int32_t m_height;
		math::Vector2<int> m_clientAreaOffset;
	};
}
