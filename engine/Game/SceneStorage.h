#pragma once
// The store of every scene of the open game, owned by the game package and
// reached through the game entry of the engine context. Scenes are found by
// UID, by UID text or by the path they were read from; iteration follows the
// hash map's order.

#include "engine/Game/Scene.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::game
{
	class SceneStorage
	{
	public:
		using Scenes = sys::HashMap<std::uint64_t, sys::Pointer<Scene>>;

		SceneStorage();
		SceneStorage(const SceneStorage&) = delete;
		SceneStorage& operator=(const SceneStorage&) = delete;
		~SceneStorage();

		// A stored scene with the UID takes the name and the path (its earlier
		// path stays recorded too); otherwise a new scene is stored.
		Scene& OnSceneFound(std::uint64_t uid, std::u16string name, std::u16string path);
		// Stores the scene unless its UID is taken, in which case the given
		// scene is deleted; returns the stored one either way.
		Scene& AddScene(sys::Pointer<Scene> scene);

		Scene* GetScene(std::uint64_t uid) const noexcept;
		// By UID text (hexadecimal, either letter case).
		Scene* GetScene(sys::WStringView uidText) const noexcept;
		// By the exact path text it was recorded under.
		Scene* GetSceneByPath(sys::WStringView path) const noexcept;

		// Deletes the stored scene with the scene's UID and forgets its paths.
		void RemoveScene(const Scene& scene);
		void Clear() noexcept;
		void Reserve(std::uint32_t count);
		std::uint32_t Size() const noexcept { return static_cast<std::uint32_t>(m_mScenes.size()); }

		Scenes::const_iterator begin() const noexcept { return m_mScenes.begin(); }
		Scenes::const_iterator end() const noexcept { return m_mScenes.end(); }

	private:
		void UpdateScenePath(Scene& scene);

		Scenes m_mScenes;
		sys::HashMap<std::u16string, Scene*> m_mPaths;
	};
}
