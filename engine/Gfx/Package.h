#pragma once
// The graphics area's package: owns the load context and, once set-up has
// created the render device, the screen (the device's display modes and the
// monitors the window may use), and registers the debug-print player system
// (under "Engine\Gfx"). Effects, materials, fonts and the graphics script
// bindings join it with the graphics area.

#include "engine/Core/BasePackage.h"
#include "engine/Core/WindowModule.h"
#include "engine/Gfx/Context.h"
#include "engine/Gfx/LoadContext.h"
#include "engine/Gfx/Screen.h"
#include "engine/Gfx/VideoMode.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <utility>

namespace vl::render
{
	class Renderer;
}

namespace vl::gfx
{
	class Package : public core::BasePackage
	{
	public:
		using VideoModes = sys::Vector<VideoMode, std::uint8_t>;
		using Monitors = sys::Vector<core::MonitorInfo, std::uint8_t>;

		Package() noexcept = default;

		Context& GetContext() noexcept { return m_context; }

		void OnRegisterTypes(const core::BaseContext&) override {}
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext& context) override;

		// The screen of the render device that set-up created; a later call replaces it.
		void CreateServices(render::Renderer& renderer, VideoModes videoModes, Monitors monitors)
		{
			m_pRenderer = &renderer;
			m_pScreen = sys::makePointer<Screen>(std::move(videoModes), std::move(monitors));
			m_context.screen = m_pScreen.Get();
		}
		// Empty before set-up created the screen.
		sys::ArrayView<const VideoMode, std::uint8_t> GetVideoModes() const noexcept
		{
			return m_pScreen ? m_pScreen->GetVideoModes() : sys::ArrayView<const VideoMode, std::uint8_t>();
		}
		sys::ArrayView<const core::MonitorInfo, std::uint8_t> GetMonitors() const noexcept
		{
			return m_pScreen ? m_pScreen->GetMonitors() : sys::ArrayView<const core::MonitorInfo, std::uint8_t>();
		}

	private:
		LoadContext m_loadContext;
		Context m_context{m_loadContext};
		render::Renderer* m_pRenderer = nullptr;
		sys::Pointer<Screen> m_pScreen;
	};
}
