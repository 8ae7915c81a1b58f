#pragma once
// The GUI area's package: owns the GUI module and its input handler, and
// from InitRenderer on the GUI renderer; takes part in every frame (render,
// update, finish). Widget drawing and the frame work join it with the GUI
// area; until then the frame steps draw nothing and its passes register
// nothing but the message handler that feeds shortcut keys to the module.

#include "engine/Core/BasePackage.h"
#include "engine/Gui/Context.h"
#include "engine/Gui/InputHandler.h"
#include "engine/Gui/Module.h"
#include "engine/Gui/Renderer.h"
#include "sdk/System/Pointer.h"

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
		// Widgets take their keys and mouse from the input module; the package
		// listens to its raw input until it is destroyed.
		explicit Package(input::Module& input);
		~Package() override;

		Context& GetContext() noexcept { return m_context; }

		void OnRegisterTypes(const core::BaseContext&) override {}
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext&) override {}
		sys::Pointer<core::UserMessageHandler> OnCreateMessageHandler() override;

		// After the engine data is loaded: one main widget per monitor of the
		// graphics screen (its work area in window coordinates) and the GUI's
		// renderer for the main window.
		void InitRenderer(core::Window& window, gfx::Context& graphics, asset2::Storage& assets, render::Renderer& renderer);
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
		InputHandler m_inputHandler{m_module};
		Context m_context{m_module};
		sys::Pointer<Renderer> m_pRenderer;
		render::Renderer* m_pEngineRenderer = nullptr;
	};
}
