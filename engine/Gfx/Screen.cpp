#include "engine/Gfx/Screen.h"

#include "engine/Gfx/Log.h"

#include <utility>

namespace vl::gfx
{
	Screen::Screen(VideoModes videoModes, Monitors monitors) noexcept
		: m_vVideoModes(std::move(videoModes)), m_vMonitors(std::move(monitors))
	{
		if (!m_vVideoModes.IsEmpty())
			m_size = {m_vVideoModes.Back().width, m_vVideoModes.Back().height};
	}

	bool Screen::IsValidSize(math::Vector2<int> size) const noexcept
	{
		for (const VideoMode& mode : m_vVideoModes)
			if (mode.width == size.x && mode.height == size.y)
				return true;
		return false;
	}

	void Screen::Resize(math::Vector2<int> size)
	{
		if (m_fullscreen && !IsValidSize(size))
		{
			Log::Warning(nullptr, "Invalid fullscreen screen size {}x{} specified.", size.x, size.y);
			return;
		}
		m_size = size;
	}
}
