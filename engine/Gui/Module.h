#pragma once
// The GUI module: the widget tree of the main window. While a modal widget
// runs its own loop, the module emits onMessageLoop once with 0 and then once
// per pass with the seconds since the previous pass, and onMessageLoopEnd
// after each pass, so that the engine keeps pumping, rendering and
// presenting. Widgets and modal loops join it with the GUI area.

#include "engine/Core/Signal.h"

namespace vl::core
{
	class Window;
}

namespace vl::gui
{
	class Module
	{
	public:
		Module() noexcept = default;
		Module(const Module&) = delete;
		Module& operator=(const Module&) = delete;

		void SetMainWindow(core::Window& window) noexcept { m_pMainWindow = &window; }
		core::Window* GetMainWindow() const noexcept { return m_pMainWindow; }

		core::Signal<float> onMessageLoop;
		core::Signal<> onMessageLoopEnd;

	private:
		core::Window* m_pMainWindow = nullptr;
	};
}
