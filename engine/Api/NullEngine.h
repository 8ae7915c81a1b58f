#pragma once
// The render back end without a device: the engine runs its whole loop, but
// a frame draws nothing and presenting shows nothing. Its device record
// lists the display modes the window system reports for the first display;
// its back buffer is the main window's client area.

#include "engine/Api/BaseEngine.h"
#include "engine/Render/Renderer.h"

namespace vl::core
{
	class Window;
}

namespace vl::api::null
{
	class Renderer final : public render::Renderer
	{
	public:
		explicit Renderer(const core::Window& window) noexcept : m_window(window) {}

		void BeginFrame(double) override {}
		void Present() override {}
		math::Vector2<int> GetScreenSize() const override;

	private:
		const core::Window& m_window;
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
