#pragma once
// The GUI area's package: owns the GUI module and takes part in every frame
// (render, update, finish). Widgets, their renderer and the frame work join
// it with the GUI area; until then the frame steps draw nothing and its
// passes register nothing.

#include "engine/Core/BasePackage.h"
#include "engine/Gui/Context.h"
#include "engine/Gui/Module.h"

namespace vl::asset2
{
	class Storage;
}
namespace vl::core
{
	class Window;
}
namespace vl::gfx
{
	struct Context;
}
namespace vl::input
{
	class Module;
}
namespace vl::render
{
	class Renderer;
}

namespace vl::gui
{
	class Package : public core::BasePackage
	{
	public:
		// Widgets take their keys and mouse from the input module.
		explicit Package(input::Module& input) noexcept : m_input(input) {}

		Context& GetContext() noexcept { return m_context; }

		void OnRegisterTypes(const core::BaseContext&) override {}
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext&) override {}

		// After the engine data is loaded: the GUI's renderer for the main window.
		void InitRenderer(core::Window& window, gfx::Context& graphics, asset2::Storage& assets, render::Renderer& renderer) noexcept
		{
			m_pRenderer = &renderer;
		}
		// Frame steps: Render with the interpolation alpha, Update after the
		// ticks, Finish after the frame was presented.
		void Render(double alpha) noexcept {}
		void Update() noexcept {}
		void Finish() noexcept {}
		// Draws everything anew after a render-device reset.
		void Rerender() noexcept {}

	private:
		input::Module& m_input;
		Module m_module;
		Context m_context{m_module};
		render::Renderer* m_pRenderer = nullptr;
	};
}
