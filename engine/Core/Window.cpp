#include "engine/Core/Window.h"

#include "platform/window/Window.h"
#include "sdk/System/StringConversion.h"

namespace vl::core
{
	namespace
	{
		constexpr std::uint32_t WindowedStyle = platform::style::Popup | platform::style::Visible | platform::style::Caption |
												platform::style::SystemMenu;
		constexpr std::uint32_t FullscreenStyle = platform::style::Popup | platform::style::Visible | platform::style::ClipSiblings |
												  platform::style::ClipChildren | platform::style::SystemMenu;
		constexpr std::size_t MaxTitleLength = 255;
	}

	Window::Window(platform::WindowHandle handle, platform::InstanceHandle instance, std::int32_t x, std::int32_t y, std::int32_t width,
		std::int32_t height) noexcept
		: m_handle(handle), m_instance(instance), m_x(x), m_y(y), m_width(width), m_height(height)
	{
	}

	void Window::SetPosition(math::Vector2<int> position)
	{
		if (position == GetPosition())
			return;
		m_x = position.x;
		m_y = position.y;
		ApplyPlacement(true);
	}

	void Window::SetSize(math::Vector2<int> size)
	{
		if (size == GetSize())
			return;
		m_width = size.x;
		m_height = size.y;
		ApplyPlacement(false);
	}

	void Window::Center(math::Vector2<int> areaSize)
	{
		SetPosition({(areaSize.x - m_width) / 2, (areaSize.y - m_height) / 2});
	}

	void Window::SetTitle(sys::WStringView title)
	{
		platform::setWindowText(m_handle, sys::toUtf8(title.SubView(0, MaxTitleLength)));
	}

	void Window::SetWindowed(bool windowed)
	{
		if (!windowed)
		{
			platform::setWindowStyle(m_handle, FullscreenStyle);
			m_clientAreaOffset = {0, 0};
			return;
		}
		platform::setWindowStyle(m_handle, WindowedStyle);
		const platform::Rect grown = platform::adjustWindowRect(m_handle, platform::Rect{m_x, m_y, m_width, m_height},
			WindowedStyle & ~platform::style::Visible);
		m_x = grown.x;
		m_y = grown.y;
		m_width = grown.width;
		m_height = grown.height;
		ApplyPlacement(true);
		const platform::Point client = platform::clientToScreen(m_handle, platform::Point{0, 0});
		const platform::Rect outer = platform::getWindowRect(m_handle);
		m_clientAreaOffset = {client.x - outer.x, client.y - outer.y};
	}

	bool Window::IsFullscreen() const
	{
		return IsFullscreen(m_handle);
	}

	bool Window::IsFullscreen(platform::WindowHandle handle)
	{
		return (platform::getWindowStyle(handle) & platform::style::Caption) != platform::style::Caption;
	}

	bool Window::IsForeground() const
	{
		return platform::isForegroundWindow(m_handle);
	}

	void Window::BringToFront()
	{
		if (!platform::isForegroundWindow(m_handle))
			platform::setForegroundWindow(m_handle);
	}

	void Window::Destroy()
	{
		platform::destroyWindow(m_handle);
	}

	void Window::ApplyPlacement(bool move)
	{
		const std::uint32_t flags = platform::swp::NoZOrder | platform::swp::NoActivate | (move ? 0 : platform::swp::NoMove);
		platform::setWindowPos(m_handle, platform::Rect{m_x, m_y, m_width, m_height}, flags);
	}
}
