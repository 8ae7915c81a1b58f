#pragma once
// What player systems receive: the context of the running game and the
// player runtime above it. Holds three references and owns nothing.

#include "engine/Game/GameContext.h"

namespace vl::player
{
	class PlayerRuntime;

	class PlayerContext
	{
	public:
		// Empty: no engine context, no game runtime, no player runtime.
		constexpr PlayerContext() noexcept = default;
		constexpr PlayerContext(const game::GameContext& game, PlayerRuntime* runtime) noexcept : m_game(game), m_pRuntime(runtime) {}

		// Only for a context that has an engine context.
		const core::BaseContext& GetBaseContext() const noexcept { return m_game; }
		operator const game::GameContext&() const noexcept { return m_game; }
		// Only for a context that has a player runtime.
		operator const PlayerRuntime&() const noexcept { return *m_pRuntime; }
		PlayerRuntime* GetRuntime() const noexcept { return m_pRuntime; }

		// True when the engine context, the game runtime and the player runtime are all set.
		bool IsValid() const noexcept { return m_game.GetBaseContext() && m_game.GetRuntime() && m_pRuntime; }
		explicit operator bool() const noexcept { return IsValid(); }

	private:
		game::GameContext m_game;
		PlayerRuntime* m_pRuntime = nullptr;
	};
}
