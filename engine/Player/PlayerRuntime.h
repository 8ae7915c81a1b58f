#pragma once
// The layer a player puts on top of a running game: one instance of every
// registered player system (at its type index) and the game runtime, which
// it owns. Each fixed tick runs the player systems' PreUpdate, the game
// runtime's four passes and the player systems' Update; each rendered frame
// the player systems' Render.
//
// Destruction: when a game runtime exists, End and then Uninit on every
// player system from the last to the first; then the game runtime goes (its
// own End and Uninit included); then the player systems, last to first.

#include "engine/Game/GameContext.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Player/BasePlayerSystem.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::player
{
	class PlayerRuntime
	{
	public:
		// Position i holds the system of type index i.
		using Systems = sys::Vector<sys::Pointer<BasePlayerSystem>, std::uint8_t>;

		// No player systems yet; a null game runtime makes a dummy runtime.
		explicit PlayerRuntime(sys::Pointer<game::GameRuntime> gameRuntime) noexcept;
		PlayerRuntime(const PlayerRuntime&) = delete;
		PlayerRuntime& operator=(const PlayerRuntime&) = delete;
		~PlayerRuntime();

		void SetSystems(Systems systems) noexcept;
		sys::ArrayView<const sys::Pointer<BasePlayerSystem>, std::uint8_t> GetSystems() const noexcept { return m_vSystems; }

		// Only for a runtime that has a game runtime.
		const game::GameRuntime& GetGameRuntime() const noexcept { return *m_pGameRuntime; }
		bool HasGameRuntime() const noexcept { return m_pGameRuntime != nullptr; }
		// Only for a runtime that has a game runtime.
		bool IsStarted() const noexcept { return m_pGameRuntime->IsStarted(); }
		// The engine context with this runtime's game runtime.
		game::GameContext MakeGameContext(const core::BaseContext& context) const noexcept { return {&context, m_pGameRuntime.Get()}; }

		// The game runtime (which checks the configuration folder and starts
		// the game systems), then every player system, first to last.
		void Start();
		// One fixed tick of `timeStep` seconds.
		void Update(float timeStep);
		// Once per rendered frame, with the interpolation alpha of the last update.
		void Render(double alpha);
		// Every player system's Reset, first to last.
		void Reset();
		// Every player system's PostLoad, first to last.
		void PostLoad();

	private:
		Systems m_vSystems;
		sys::Pointer<game::GameRuntime> m_pGameRuntime;
	};
}
