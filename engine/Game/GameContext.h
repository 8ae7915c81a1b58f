#pragma once
// The context of a running game: the engine context and the game runtime.
// Either may be null before a game runs; the process-wide empty context has
// neither and converts to false.

namespace vl::core
{
	struct BaseContext;
}

namespace vl::game
{
	class GameRuntime;

	class GameContext
	{
	public:
		constexpr GameContext() noexcept = default;
		constexpr GameContext(const core::BaseContext* context, GameRuntime* runtime) noexcept : m_pContext(context), m_pRuntime(runtime) {}

		const core::BaseContext* GetBaseContext() const noexcept { return m_pContext; }
		GameRuntime* GetRuntime() const noexcept { return m_pRuntime; }

		// The engine context; only for a context that has one.
		operator const core::BaseContext&() const noexcept { return *m_pContext; }
		explicit operator bool() const noexcept { return m_pContext != nullptr; }

		static const GameContext& GetEmpty() noexcept
		{
			static const GameContext empty;
			return empty;
		}

	private:
		const core::BaseContext* m_pContext = nullptr;
		GameRuntime* m_pRuntime = nullptr;
	};
}
