#pragma once
// The context of work inside a running scene: the game context (engine
// context and game runtime) and the scene runtime. Valid when all three are
// set; owns nothing.

#include "engine/Game/GameContext.h"

namespace vl::game
{
	class SceneRuntime;

	class SceneContext
	{
	public:
		constexpr SceneContext() noexcept = default;
		constexpr SceneContext(const GameContext& game, const SceneRuntime* scene) noexcept : m_game(game), m_pScene(scene) {}
		constexpr SceneContext(const core::BaseContext* context, const GameRuntime* game, const SceneRuntime* scene) noexcept
			: m_game(context, game), m_pScene(scene)
		{
		}

		const core::BaseContext* GetBaseContext() const noexcept { return m_game.GetBaseContext(); }
		const GameRuntime* GetGameRuntime() const noexcept { return m_game.GetRuntime(); }
		const SceneRuntime* GetSceneRuntime() const noexcept { return m_pScene; }

		const GameContext& GetGameContext() const noexcept { return m_game; }
		operator const GameContext&() const noexcept { return m_game; }
		// Only for a context that has a scene runtime.
		operator const SceneRuntime&() const noexcept { return *m_pScene; }

		bool IsValid() const noexcept { return m_game.GetBaseContext() && m_game.GetRuntime() && m_pScene; }
		explicit operator bool() const noexcept { return IsValid(); }

	private:
		GameContext m_game;
		const SceneRuntime* m_pScene = nullptr;
	};
}
