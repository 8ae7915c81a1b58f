#pragma once
// A running game: one instance of every registered game system, created and
// initialised by the game manager, started once, driven every fixed tick in
// four passes (each over all systems before the next), and reset, ended and
// uninitialised from the last system to the first.

#include "engine/Game/BaseGameSystem.h"
#include "engine/Game/SaveState.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::game
{
	class Game;

	class GameRuntime
	{
	public:
		// Position i holds the system of type index i.
		using Systems = sys::Vector<sys::Pointer<BaseGameSystem>, std::uint8_t>;

		// No systems, not started.
		explicit GameRuntime(const Game& game) noexcept : m_pGame(&game) {}
		GameRuntime(const GameRuntime&) = delete;
		GameRuntime& operator=(const GameRuntime&) = delete;
		// End when started, then Uninit (also when never started), then the
		// systems are destroyed from the last to the first.
		~GameRuntime();

		void SetSystems(Systems systems) noexcept;
		sys::ArrayView<const sys::Pointer<BaseGameSystem>, std::uint8_t> GetSystems() const noexcept { return m_vSystems; }
		bool HasSystems() const noexcept { return !m_vSystems.IsEmpty(); }
		const Game& GetGame() const noexcept { return *m_pGame; }
		bool IsStarted() const noexcept { return m_started; }

		// Checks the game's configuration folder, then starts every system,
		// first to last. A failed check leaves the runtime not started.
		void Start();
		// One fixed tick of `timeStep` seconds.
		void Update(float timeStep);
		// Last to first. Const like every reach into a running game (contexts
		// hold the runtime const): it changes the systems, not their list.
		void Reset() const;
		void Uninit();

		// Loads the save-state file (SaveState.h) into the running game. A
		// file that this game cannot load (checkSaveState) is logged and
		// refused: false, nothing changed. A file that cannot be read, or
		// whose maps a system objects to (ISaveStateIO::CheckLoad), throws
		// vl::file::FileException, nothing changed either. Otherwise, with
		// `reset`, every system is reset first; then each loads its map, and
		// with `postLoad` each gets PostLoad afterwards; true.
		bool LoadState(sys::WStringView path, bool reset, bool postLoad) const;
		// Writes the game's state to the file. Nothing is written when a
		// system fails to save.
		void SaveState(sys::WStringView path) const;

	private:
		void End();
		// The systems with a save-state side, sorted for saving and loading.
		SaveStateIOs CollectSaveStateIOs() const;

		Systems m_vSystems;
		const Game* m_pGame;
		bool m_started = false;
	};
}
