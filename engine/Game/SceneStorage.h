#pragma once
// The store of the project's loaded scene descriptions, owned by the game
// package and reached through the game entry of the engine context. It
// holds nothing yet: the scenes join it with the scene manager proper.

namespace vl::game
{
	class SceneStorage
	{
	public:
		SceneStorage() noexcept = default;
		SceneStorage(const SceneStorage&) = delete;
		SceneStorage& operator=(const SceneStorage&) = delete;
	};
}
