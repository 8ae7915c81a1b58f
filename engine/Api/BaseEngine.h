#pragma once
// The engine object: one package per engine area, the state machine, the
// engine context, the engine data reader, the main window and the game loop.
// A program creates it with createEngine and drives it with Run:
//
//     vl::api::BaseEngine& engine = vl::api::createEngine(instance, false);
//     engine.Run<MainState>();   // set-up, state, loading, loop
//     delete &engine;
//
// The members below are declared in construction order; the engine is torn
// down in the reverse order, so their order is part of the design.

#include "engine/AI/Package.h"
#include "engine/Api/Log.h"
#include "engine/Api/RenderInterface.h"
#include "engine/Asset2/Package.h"
#include "engine/Audio/Package.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/Context.h"
#include "engine/Core/Delegate.h"
#include "engine/Core/EngineIO.h"
#include "engine/Core/FrameStats.h"
#include "engine/Core/MessageHandler.h"
#include "engine/Core/Package.h"
#include "engine/Core/StateMachine.h"
#include "engine/Cutscene/Package.h"
#include "engine/Entity/Package.h"
#include "engine/Event/Integration/Package.h"
#include "engine/Game/Package.h"
#include "engine/Gfx/Package.h"
#include "engine/Gui/Package.h"
#include "engine/Hud/Package.h"
#include "engine/Input/Package.h"
#include "engine/Localization/Package.h"
#include "engine/Player/Package.h"
#include "engine/Render/Package.h"
#include "platform/window/WindowTypes.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	class Window;
}

namespace vl::api
{
	class BaseEngine
	{
	public:
		// Seconds on a monotonic clock. The loop reads time only through this
		// one seam: frames, render work and ticks.
		using LoopClock = core::Delegate<double>;

		BaseEngine(const BaseEngine&) = delete;
		BaseEngine& operator=(const BaseEngine&) = delete;
		virtual ~BaseEngine();

		// Sets the engine up when it has no context yet, installs a new State
		// (constructed with the context and the engine), loads the engine data,
		// initialises the state and runs the game loop until it ends.
		template <class State>
		void Run()
		{
			if (!m_pContext)
				Setup();
			Log::Info(nullptr, "Creating initial state for engine.");
			m_machine.SetState(sys::makePointer<State>(*m_pContext, *this));
			Log::Info(nullptr, "Initial state is ready for use.");
			Load();
			m_machine.InitState();
			GameLoop();
		}

		// The main window; owned by the core area's window module.
		core::Window& GetWindow() noexcept { return *m_pMainWindow; }

		// Pause (false) or resume (true) the ticks. Pausing drops the
		// accumulated time. Listeners hear of every change.
		void AllowModuleUpdate(bool allow);
		// Keep running while the window is windowed and not in the foreground.
		void AlwaysUpdateInWindowed(bool always) noexcept { m_alwaysUpdateInWindowed = always; }
		// One tick in the next frame while paused.
		void Step() noexcept { m_stepRequested = true; }
		// The next frame runs exactly one tick and measures time afresh.
		void ResetLoopTimer() noexcept;
		// The alpha rendered while paused.
		void SetHaltedAlpha(double alpha) noexcept { m_haltedAlpha = alpha; }
		void SetMaxUpdateDuration(float seconds) noexcept { m_maxUpdateDuration = seconds; }
		void SetSpeedIncrease(float speedIncrease) noexcept { m_speedIncrease = speedIncrease; }
		// Listeners hear of a change unless unlimited update is on.
		void SetTickSpeed(float tickSpeed);
		void SetTimeStep(float seconds) noexcept;
		// Ticks back to back within each frame's budget; listeners hear a tick
		// speed of 256 while it is on.
		void SetUnlimitedUpdate(bool unlimited);
		void SetUseAlphaInterpolation(bool use) noexcept { m_useAlphaInterpolation = use; }

		// Replaces the loop's clock (the player's fixed-step runs use a clock of
		// their own); an empty clock puts the monotonic one back.
		void SetLoopClock(LoopClock clock) noexcept;

		float GetSpeedIncrease() const noexcept { return m_speedIncrease; }
		float GetTickSpeed() const noexcept { return m_tickSpeed; }
		// Seconds per tick.
		float GetTimeStep() const noexcept { return m_timeStep; }
		core::FrameStats GetStats() const noexcept { return m_stats; }
		bool IsStepping() const noexcept { return m_stepRequested; }
		bool IsUpdatingModule() const noexcept { return m_allowModuleUpdate || m_stepRequested; }

		// One pass of a modal GUI loop: messages, a frame at alpha 1.0 and,
		// after the first pass, the input; no tick.
		void OnGuiMessageLoop(float elapsedSeconds);
		// After each modal pass: present, then finish the GUI frame.
		void OnGuiMessageLoopEnd();

	protected:
		// Creates the main window; throws vl::ApiException when it cannot.
		BaseEngine(platform::InstanceHandle instance, bool editor);

		// The back end creates its device and renderer. A record without
		// display modes or renderer reports failure.
		virtual RenderInterface CreateRenderInterface() = 0;

		// Render-device reset, called by the back end: before the device
		// objects are made anew, the registered block files are read into
		// the graphics reload cache; afterwards the GUI is drawn anew, the
		// listeners are told and the cache is emptied.
		void OnBeginAPIDeviceReset();
		void OnAPIDeviceReset();

		// Registration order; not owning; at most 255 packages.
		using Packages = sys::Vector<core::BasePackage*, std::uint8_t>;

		void AddPackage(core::BasePackage& package);
		// The registration passes of set-up, each over the whole package list
		// before the next: types, asset kinds, script functions, then the
		// system script functions, extensions, and last the user message
		// handlers, which go to the message handler with their ownership.
		// Each pass reads the list anew, so a package added meanwhile takes
		// part in the later passes.
		static void RunPackagePasses(const Packages& packages, const core::BaseContext& context, asset2::Registry& assetRegistry,
			core::MessageHandler& messageHandler, sys::FunctionRef<void()> registerSystemScriptFunctions);

	private:
		// Tests read the package list and the members' places through it.
		friend struct EngineTestAccess;

		void Setup();
		void SizeMainWindow(const RenderInterface& renderInterface, gfx::Package::Monitors& monitors);
		void Load();

		void GameLoop();
		bool IsActive() const;
		void MessageLoop();
		void Render(double alpha);
		double Update(float frameTime, float previousWorkTime);
		double UpdateState(float frameTime, float previousWorkTime);
		// One tick, timed, counted in the tick statistics.
		void RunTimedTick();
		void UpdateAverageTickDuration();

		core::Context& GetCoreContext() noexcept { return m_corePackage.GetContext(); }
		core::MessageHandler& GetMessageHandler() noexcept { return *m_corePackage.GetContext().messageHandler; }
		render::Renderer& GetRenderer() noexcept { return m_pRenderPackage->GetContext().renderer; }

		// Called first by OnGuiMessageLoop when set.
		core::Action<float> m_onGuiMessageLoop;
		gfx::Package m_gfxPackage;
		bool m_quit = false;
		bool m_allowModuleUpdate = true;
		bool m_alwaysUpdateInWindowed = false;
		bool m_stepRequested = false;
		bool m_editor;
		bool m_useAlphaInterpolation = true;
		bool m_loopTimerResetPending = false;
		bool m_unlimitedUpdate = false;
		float m_tickSpeed = 1.0f;
		float m_speedIncrease = 1.0f;
		// Seconds per tick; never scaled by the speed.
		float m_timeStep = 1.0f / 60.0f;
		// 1 / m_timeStep in double, from the float step.
		double m_ticksPerSecond = 1.0 / static_cast<double>(1.0f / 60.0f);
		float m_maxUpdateDuration = 0.2f;
		double m_haltedAlpha = 1.0;
		core::FrameStats m_stats;
		audio::Package m_audioPackage;
		core::BaseMachine m_machine;
		sys::Pointer<core::BaseContext> m_pContext;
		asset2::Package m_assetPackage;
		// Message handler, window module and plug-in module manager.
		core::Package m_corePackage;
		ecs::Package m_ecsPackage;
		event::Package m_eventPackage;
		ai::Package m_aiPackage;
		game::Package m_gamePackage;
		input::Package m_inputPackage;
		gui::Package m_guiPackage;
		localization::Package m_localizationPackage;
		player::Package m_playerPackage;
		hud::Package m_hudPackage;
		cutscene::Package m_cutscenePackage;
		sys::Pointer<render::Package> m_pRenderPackage;
		// Owned by the window module.
		core::Window* m_pMainWindow = nullptr;
		core::EngineIO m_engineIO;
		// Simulated time not yet run as ticks, in seconds.
		float m_tickAccumulator = 0.0f;
		Packages m_vPackages;
		LoopClock m_clock;
	};

	// Creates the engine on its render back end; the caller owns it and
	// deletes it through the virtual destructor.
	BaseEngine& createEngine(platform::InstanceHandle instance, bool editor);
}
