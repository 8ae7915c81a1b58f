#pragma once
// The game area's entry of the engine context (BaseContext::game): the
// engine-wide game services, owned by the game package.

namespace vl::game
{
	class SceneStorage;
	class SceneManager;
	class SceneIO;
	class GameManager;

	struct Context
	{
		SceneStorage* sceneStorage = nullptr;
		SceneManager* sceneManager = nullptr;
		SceneIO* sceneIO = nullptr;
		GameManager* gameManager = nullptr;
	};
}
