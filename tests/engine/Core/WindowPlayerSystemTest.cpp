#include "engine/Api/BaseEngine.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/Context.h"
#include "engine/Core/MessageHandler.h"
#include "engine/Core/Window.h"
#include "engine/Core/WindowModule.h"
#include "engine/Core/WindowPlayerSystem.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Player/Context.h"
#include "engine/Player/PlayerRegistry.h"
#include "platform/window/Instance.h"
#include "platform/window/Window.h"
#include "sdk/System/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

namespace vl::core
{
	namespace
	{
		class WindowPlayerSystemTest : public ::testing::Test
		{
		protected:
			WindowPlayerSystemTest()
				: m_module(platform::Instance::GetCurrent(), &m_handler),
				  m_engine(&api::createEngine(platform::Instance::GetCurrent(), false)), m_window(&m_engine->GetWindow()),
				  m_game(u"Orsolund"), m_runtime(m_game)
			{
				m_coreContext.messageHandler = &m_handler;
				m_coreContext.windowModule = &m_module;
				m_playerContext.registry = &m_registry;
				m_context.core = &m_coreContext;
				m_context.engine = m_engine.get();
				m_context.player = &m_playerContext;
			}
			~WindowPlayerSystemTest() override { sys::pumpMessages(); }

			// The system as a player runtime gets it: created by the registry,
			// then initialised with the player context.
			WindowPlayerSystem& CreateSystem()
			{
				WindowPlayerSystem::Register(m_context, u"Application\\Core");
				m_systems = m_registry.CreateSystems(m_context);
				auto* system = dynamic_cast<WindowPlayerSystem*>(m_systems.Back().Get());
				system->Init(player::PlayerContext(game::GameContext(&m_context, &m_runtime), nullptr));
				return *system;
			}

			MessageHandler m_handler;
			// Lists the displays; the main window is the engine's own.
			WindowModule m_module;
			std::unique_ptr<api::BaseEngine> m_engine;
			Window* m_window;
			game::Game m_game;
			game::GameRuntime m_runtime;
			player::PlayerRegistry m_registry;
			player::PlayerRegistry::Systems m_systems;
			Context m_coreContext;
			player::Context m_playerContext;
			BaseContext m_context;
		};
	}

	TEST_F(WindowPlayerSystemTest, RegistersAsWindowAndTitlesTheWindowWithTheGamesName)
	{
		ASSERT_NE(m_window, nullptr);
		CreateSystem();
		ASSERT_EQ(m_registry.GetSystemDeclarations().Size(), 1);
		EXPECT_EQ(m_registry.GetSystemDeclarations()[0]->GetName(), sys::WStringView(u"Window"));
		EXPECT_EQ(m_registry.GetSystemDeclarations()[0]->GetEntries().Size(), 0);
		EXPECT_GE(TypeSupplier<player::BasePlayerSystem>::GetNumTypes(), 1);
		EXPECT_EQ(platform::getWindowText(m_window->GetHandle()), "Orsolund");
	}

	TEST_F(WindowPlayerSystemTest, ScreenSizeIsThePrimaryDisplays)
	{
		ASSERT_NE(m_window, nullptr);
		const WindowPlayerSystem& system = CreateSystem();
		const MonitorInfo& primary = m_module.GetMonitors()[0];
		EXPECT_EQ(system.GetScreenSize(), (math::Vector2<int>{primary.monitor.width, primary.monitor.height}));
	}

	TEST_F(WindowPlayerSystemTest, FullScreenGoesToTheOriginAndWindowedIsCentred)
	{
		ASSERT_NE(m_window, nullptr);
		WindowPlayerSystem& system = CreateSystem();
		m_window->SetPosition({200, 100});
		system.SetSize({320, 240});
		EXPECT_EQ(m_window->GetSize(), (math::Vector2<int>{320, 240}));

		system.SetWindowed(false);
		EXPECT_EQ(m_window->GetPosition(), (math::Vector2<int>{0, 0}));
		EXPECT_TRUE(m_window->IsFullscreen());

		system.SetWindowed(true);
		EXPECT_FALSE(m_window->IsFullscreen());
		const math::Vector2<int> screen = system.GetScreenSize();
		const math::Vector2<int> grown = m_window->GetSize();
		EXPECT_EQ(m_window->GetPosition(), (math::Vector2<int>{(screen.x - grown.x) / 2, (screen.y - grown.y) / 2}));
		EXPECT_EQ(platform::getClientRect(m_window->GetHandle()).width, 320);
	}
}
