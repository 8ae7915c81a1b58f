#pragma once
// The GUI's renderer: draws the module's widgets as a render view of the
// engine's renderer. In cached mode (the default) the render data of
// unchanged widgets is reused. The drawing joins it with the GUI rendering.

namespace vl::gui
{
	class Renderer
	{
	public:
		Renderer() noexcept = default;
		Renderer(const Renderer&) = delete;
		Renderer& operator=(const Renderer&) = delete;

		void SetCached(bool cached) noexcept { m_cached = cached; }
		bool IsCached() const noexcept { return m_cached; }

	private:
		bool m_cached = true;
	};
}
