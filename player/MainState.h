#pragma once
// The player program's one engine state: it finds the installed game, loads
// its built project, creates the player runtime that runs it and hands the
// engine's per-frame, per-tick and render calls on to that runtime.
//
// An installed game keeps its project file (".vlgame") in its root, the
// programs in "bin" and the game data in "Game". The working directory
// moves to "bin" when the state is made (so that the engine's loading finds
// "../Game/EngineData.vpak"), to the root while the project loads, and to
// "Game" while the game runs.

#include "engine/Core/StateMachine.h"
#include "sdk/System/Pointer.h"

namespace vl::api
{
	class BaseEngine;
}

namespace vl::game
{
	class Game;
}

namespace vl::input
{
	class GameSystem;
}

namespace vl::player
{
	class PlayerRuntime;
	class RunControl;

	class MainState final : public core::BaseState
	{
	public:
		// Keeps the engine updating while its window is windowed and not in
		// front, then finds the game root (from the command line, else a
		// project file in the working directory) and enters its "bin" folder.
		// Throws VLRuntimeError when a folder cannot be entered.
		MainState(const core::BaseContext& context, api::BaseEngine& engine);
		// The runtime first, then the game.
		~MainState() override;

		// Loads the project and starts its player runtime. Throws
		// VLRuntimeError "Failed to find project file. Game installation might
		// be corrupted." when the game root holds no project file.
		void Init() override;
		// Scales mouse positions to the window's client area; the frame time is not used.
		void Run(float frameTime) override;
		void Tick(float timeStep) override;
		void Render(double alpha) override;

		// The runtime that runs the game; null before Init.
		const PlayerRuntime* GetRuntime() const noexcept { return m_pRuntime.Get(); }

		// The options of a test run, for the states made from now on; null for none.
		static void SetRunControl(RunControl* control) noexcept { s_pRunControl = control; }

	private:
		static inline RunControl* s_pRunControl = nullptr;

		sys::Pointer<game::Game> m_pGame;
		sys::Pointer<PlayerRuntime> m_pRuntime;
		// The input game system of the runtime's game runtime.
		input::GameSystem* m_pInputSystem = nullptr;
		RunControl* m_pRunControl;
	};
}
