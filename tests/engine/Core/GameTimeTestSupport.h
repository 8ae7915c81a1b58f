#pragma once
// A running game with the core package's registrations, for the game time
// suites: an engine, the game and player registries, a game built from the
// registered extensions and a runtime with one game time system.

#include "engine/Api/BaseEngine.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/GameTimeExtention.h"
#include "engine/Core/GameTimeSystem.h"
#include "engine/Core/Package.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/Package.h"
#include "engine/Player/Context.h"
#include "engine/Player/PlayerRegistry.h"
#include "platform/window/Instance.h"
#include "sdk/System/LogSDK.h"
#include "sdk/System/Pointer.h"

namespace vl::api
{
	// The engine's loop settings, which it keeps to itself.
	struct EngineTestAccess
	{
		static float GetTimeStep(const BaseEngine& engine) noexcept { return engine.m_timeStep; }
		static float GetMaxUpdateDuration(const BaseEngine& engine) noexcept { return engine.m_maxUpdateDuration; }
		static bool UsesAlphaInterpolation(const BaseEngine& engine) noexcept { return engine.m_useAlphaInterpolation; }
	};
}

namespace vl::test
{
	// The engine without a render back end; only its settings are used.
	class SettingsEngine final : public api::BaseEngine
	{
	public:
		SettingsEngine() : BaseEngine(platform::Instance::GetCurrent(), false) {}

	protected:
		api::RenderInterface CreateRenderInterface() override { return {}; }
	};

	// The engine installs the process-wide SDK log hook for good; the suites
	// after this one expect the hook they had.
	struct SdkLogHookGuard
	{
		sys::impl::LogSDKCallback previous = sys::impl::getLogSDKCallback();
		~SdkLogHookGuard() { sys::impl::setLogSDKCallback(previous); }
	};

	struct RunningGame
	{
		RunningGame()
		{
			context.engine = &engine;
			context.game = &gamePackage.GetContext();
			context.player = &playerContext;
			corePackage.OnAddExtentions(context);
			game.AddExtentions(gamePackage.GetContext().gameManager.CreateExtentions(context, true));
			game.AddExtentions(gamePackage.GetContext().gameManager.CreateExtentions(context, false));
			runtime = gamePackage.GetContext().gameManager.CreateRuntime(game, context);
		}

		core::GameTimeExtention& Settings() { return core::GameTimeExtention::Get(game); }
		core::GameTimeSystem& System() { return core::GameTimeSystem::Get(*runtime); }
		game::BaseGameSystem& AsSystem() { return System(); }
		game::ISaveStateIO& AsSaveState() { return System(); }
		game::GameContext GetGameContext() const { return game::GameContext(&context, runtime.Get()); }

		SdkLogHookGuard hookGuard;
		SettingsEngine engine;
		core::Package corePackage{platform::Instance::GetCurrent()};
		game::Package gamePackage;
		player::PlayerRegistry playerRegistry;
		player::Context playerContext{&playerRegistry};
		core::BaseContext context;
		game::Game game{u"Clockwork"};
		sys::Pointer<game::GameRuntime> runtime;
	};
}
