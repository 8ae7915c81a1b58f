#pragma once
// The render back end without a device: the engine runs its whole loop, but
// a frame draws nothing and presenting shows nothing. Its device record
// lists the display modes the window system reports for the first display;
// its back buffer is the main window's client area.

#include "engine/Api/BaseEngine.h"
#include "engine/Render/Renderer.h"

#include <chrono>

namespace vl::core
{
	class Window;
}

namespace vl::api::null
{
	class Renderer final : public render::Renderer
	{
	public:
		explicit Renderer(const core::Window& window);

		void BeginFrame(double) override {}
		// On a desktop, waits for the display's next refresh as a vertical
		// sync would, so that a window does not spin the loop at full speed;
		// headless it returns at once.
		void Present() override;
		math::Vector2<int> GetScreenSize() const override;

	private:
		const core::Window& m_window;
		// Zero when presenting does not wait.
		std::chrono::steady_clock::duration m_refreshInterval{};
		std::chrono::steady_clock::time_point m_nextPresent{};
	};

	class Engine : public BaseEngine
	{
	public:
		Engine(platform::InstanceHandle instance, bool editor) : BaseEngine(instance, editor) {}

	protected:
		// Logs and returns an empty record when the window system lists no
		// display mode.
		RenderInterface CreateRenderInterface() override;
	};
}
