#include "engine/Api/NullEngine.h"

#include "engine/Api/Log.h"
#include "engine/Core/Window.h"
#include "platform/window/DisplayModes.h"
#include "platform/window/Video.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace vl::api::null
{
	Renderer::Renderer(const core::Window& window) : m_window(window)
	{
		if (platform::isHeadless())
			return;
		const std::vector<platform::DisplayMode> modes = platform::enumDisplayModes(0);
		const std::int32_t rate = !modes.empty() && modes.front().refreshRate > 0 ? modes.front().refreshRate : 60;
		m_refreshInterval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / rate));
	}

	void Renderer::Present()
	{
		if (m_refreshInterval.count() == 0)
			return;
		const auto now = std::chrono::steady_clock::now();
		if (now < m_nextPresent)
		{
			std::this_thread::sleep_until(m_nextPresent);
			m_nextPresent += m_refreshInterval;
		}
		else
			m_nextPresent = now + m_refreshInterval;
	}

	math::Vector2<int> Renderer::GetScreenSize() const
	{
		return m_window.GetSize();
	}

	RenderInterface Engine::CreateRenderInterface()
	{
		RenderInterface result;
		std::vector<platform::DisplayMode> modes = platform::enumDisplayModes(0);
		if (modes.empty())
		{
			Log::Error(nullptr, "Failed to enumerate the display modes: {}", platform::getLastErrorText());
			return result;
		}

		// The window system lists the largest mode first, once per refresh
		// rate; the record wants each size once, smallest first, at most 255.
		std::sort(modes.begin(), modes.end(),
			[](const platform::DisplayMode& a, const platform::DisplayMode& b)
			{ return a.width != b.width ? a.width < b.width : a.height < b.height; });
		modes.erase(std::unique(modes.begin(), modes.end(),
						[](const platform::DisplayMode& a, const platform::DisplayMode& b)
						{ return a.width == b.width && a.height == b.height; }),
			modes.end());
		constexpr std::size_t maxModes = std::numeric_limits<std::uint8_t>::max();
		if (modes.size() > maxModes)
			modes.erase(modes.begin(), modes.end() - maxModes);
		for (const platform::DisplayMode& mode : modes)
			result.displayModes.EmplaceBack(gfx::VideoMode{mode.width, mode.height,
				mode.height != 0 ? static_cast<float>(mode.width) / static_cast<float>(mode.height) : 0.0f});

		// Every display counts as an output of the one adapter.
		result.outputCount = static_cast<std::uint8_t>(std::min<std::size_t>(platform::enumDisplays().size(), maxModes));
		result.renderer = sys::makePointer<Renderer>(GetWindow());
		return result;
	}
}
