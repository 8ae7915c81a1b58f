#pragma once
// The graphics area's package: owns the load context and, once set-up has
// created the render device, the screen data (the device's display modes and
// the monitors the window may use). Effects, materials, fonts and the
// graphics script bindings join it with the graphics area; until then its
// passes register nothing.

#include "engine/Core/BasePackage.h"
#include "engine/Core/WindowModule.h"
#include "engine/Gfx/Context.h"
#include "engine/Gfx/LoadContext.h"
#include "engine/Gfx/VideoMode.h"
#include "sdk/System/ArrayView.h"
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
		void OnAddExtentions(const core::BaseContext&) override {}

		// The screen data of the render device that set-up created.
		void CreateServices(render::Renderer& renderer, VideoModes videoModes, Monitors monitors) noexcept
		{
			m_pRenderer = &renderer;
			m_vVideoModes = std::move(videoModes);
			m_vMonitors = std::move(monitors);
		}
		sys::ArrayView<const VideoMode, std::uint8_t> GetVideoModes() const noexcept { return m_vVideoModes; }
		sys::ArrayView<const core::MonitorInfo, std::uint8_t> GetMonitors() const noexcept { return m_vMonitors; }

	private:
		LoadContext m_loadContext;
		Context m_context{m_loadContext};
		render::Renderer* m_pRenderer = nullptr;
		VideoModes m_vVideoModes;
		Monitors m_vMonitors;
	};
}
