#include "engine/Core/WindowPlayerSystem.h"

#include "engine/Api/BaseEngine.h"
#include "engine/Core/Context.h"
#include "engine/Core/Window.h"
#include "engine/Core/WindowModule.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameRuntime.h"

namespace vl::core
{
	WindowPlayerSystem::Declaration WindowPlayerSystem::GenerateDeclaration()
	{
		return Declaration(u"Window", {});
	}

	math::Vector2<int> WindowPlayerSystem::GetScreenSize() const
	{
		const sys::ArrayView<const MonitorInfo, std::uint8_t> monitors = GetPlayer().GetBaseContext().core->windowModule->GetMonitors();
		if (monitors.Size() == 0)
			return {};
		return {monitors[0].monitor.width, monitors[0].monitor.height};
	}

	void WindowPlayerSystem::SetSize(math::Vector2<int> size)
	{
		m_pWindow->SetSize(size);
	}

	void WindowPlayerSystem::SetWindowed(bool windowed)
	{
		m_pWindow->SetWindowed(windowed);
		if (windowed)
			m_pWindow->Center(GetScreenSize());
		else
			m_pWindow->SetPosition({0, 0});
	}

	void WindowPlayerSystem::OnInit(const player::PlayerContext& context)
	{
		m_pWindow = &context.GetBaseContext().engine->GetWindow();
		const game::GameContext& game = context;
		m_pWindow->SetTitle(game.GetRuntime()->GetGame().GetName());
	}
}
