#pragma once
// The context of a running game: the engine context and the game runtime.
// Either may be null before a game runs; the process-wide empty context has
// neither. Owns nothing.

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
		constexpr GameContext(const core::BaseContext* context, const GameRuntime* runtime) noexcept
			: m_pContext(context), m_pRuntime(runtime)
		{
		}

		const core::BaseContext* GetBaseContext() const noexcept { return m_pContext; }
		const GameRuntime* GetRuntime() const noexcept { return m_pRuntime; }

		// Only for a context that has an engine context.
		operator const core::BaseContext&() const noexcept { return *m_pContext; }
		// Only for a context that has a game runtime.
		operator const GameRuntime&() const noexcept { return *m_pRuntime; }
		// True when both are set.
		explicit operator bool() const noexcept { return m_pContext && m_pRuntime; }

		static const GameContext& GetEmpty() noexcept
		{
			static const GameContext empty;
			return empty;
		}

	private:
		const core::BaseContext* m_pContext = nullptr;
		const GameRuntime* m_pRuntime = nullptr;
	};
}
