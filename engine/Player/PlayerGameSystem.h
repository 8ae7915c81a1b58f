#pragma once
// The game system ("Player") through which a running game reaches the player
// layer above it: it knows the player runtime that owns the game runtime, so
// that game code, scene code and scripts find the player systems, and it
// passes the game's reset and the end of a save-state load on to the player
// systems. Game runtimes made without a player leave it empty; then it does
// nothing.
//
// Script functions (bound by OnRegister): "IsRunningInPlayer" (always true)
// and "QuitGame" (ends the process at once with exit code 0).

#include "engine/Game/GameSystem.h"
#include "engine/Game/ISaveStateIO.h"
#include "sdk/System/StringView.h"

namespace vl::player
{
	class PlayerRuntime;

	class PlayerGameSystem final : public game::GameSystem<PlayerGameSystem>, public game::ISaveStateIO
	{
	public:
		// "Player", without attributes.
		static Declaration GenerateDeclaration();
		static void OnRegister(sys::WStringView sourcePath);

		// The player's main state sets it right after creating the runtime, before starting it.
		void SetPlayerRuntime(PlayerRuntime& runtime) noexcept { m_pRuntime = &runtime; }
		// Only once set.
		PlayerRuntime& GetRuntime() const noexcept { return *m_pRuntime; }
		PlayerRuntime* TryGetRuntime() const noexcept { return m_pRuntime; }

		void Init(const game::GameContext&) override {}
		void Start() override {}
		// The player systems' Reset, first to last.
		void Reset() override;

		// The system keeps no state of its own.
		void Load(const yaml::MapNode&) override {}
		void Save(yaml::MapNode&) const override {}
		// The player systems' PostLoad, first to last.
		void PostLoad() override;

		// Ends the process at once with exit code 0; only the process's own
		// exit handlers run, no engine shutdown.
		[[noreturn]] void QuitGame();

	private:
		PlayerRuntime* m_pRuntime = nullptr;
	};
}
