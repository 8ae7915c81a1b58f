#pragma once
// A running game. So far only what the player systems read of it: the game
// it runs. Its game systems join it with the game runtime proper.

namespace vl::game
{
	class Game;

	class GameRuntime
	{
	public:
		explicit GameRuntime(const Game& game) noexcept : m_pGame(&game) {}
		GameRuntime(const GameRuntime&) = delete;
		GameRuntime& operator=(const GameRuntime&) = delete;

		const Game& GetGame() const noexcept { return *m_pGame; }

	private:
		const Game* m_pGame;
	};
}
