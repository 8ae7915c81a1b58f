#include "engine/Gui/Package.h"

#include "engine/Core/Window.h"
#include "engine/Gfx/Context.h"
#include "engine/Gfx/Screen.h"
#include "engine/Input/Module.h"

namespace vl::gui
{
	Package::Package(input::Module& input) : m_input(input)
	{
		m_input.onRawInput += core::bind<&InputHandler::OnRawInput>(&m_inputHandler);
	}

	Package::~Package()
	{
		m_input.onRawInput -= core::bind<&InputHandler::OnRawInput>(&m_inputHandler);
	}

	sys::Pointer<core::UserMessageHandler> Package::OnCreateMessageHandler()
	{
		return sys::makePointer<MessageHandler>(m_module);
	}

	void Package::InitRenderer(core::Window& window, gfx::Context& graphics, asset2::Storage&, render::Renderer& renderer)
	{
		if (graphics.screen)
		{
			const math::Vector2<int> origin = window.GetPosition();
			for (const core::MonitorInfo& monitor : graphics.screen->GetMonitors())
				m_module.AddMainWindget(math::Rect<int>(monitor.work.x - origin.x, monitor.work.y - origin.y, monitor.work.width, monitor.work.height));
		}
		m_pEngineRenderer = &renderer;
		m_pRenderer = sys::makePointer<Renderer>();
		m_context.renderer = m_pRenderer.Get();
	}
}
