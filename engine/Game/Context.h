#pragma once
// The game area's entry of the engine context (BaseContext::game): the
// engine-wide game services, owned by the game package, which binds the
// references to its members.

namespace vl::game
{
	class SceneStorage;
	class SceneManager;
	class SceneIO;
	class GameManager;

	struct Context
	{
		SceneStorage& sceneStorage;
		SceneManager& sceneManager;
		SceneIO& sceneIO;
		GameManager& gameManager;
	};
}
