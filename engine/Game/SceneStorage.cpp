#include "engine/Game/SceneStorage.h"

#include "engine/Game/ObjectAccessors.h"
#include "sdk/System/StringConversion.h"

#include <utility>

namespace vl::game
{
	SceneStorage::SceneStorage()
	{
		m_mScenes.max_load_factor(1.0f);
	}

	// The paths go first: they point into the scenes.
	SceneStorage::~SceneStorage()
	{
		// The scene accessors outlive every storage.
		impl::onSceneStorageDestroyed(*this);
		Clear();
	}

	Scene& SceneStorage::OnSceneFound(std::uint64_t uid, std::u16string name, std::u16string path)
	{
		if (Scene* stored = GetScene(uid))
		{
			stored->SetName(std::move(name));
			stored->SetPath(std::move(path));
			UpdateScenePath(*stored);
			return *stored;
		}
		sys::Pointer<Scene> scene = sys::makePointer<Scene>(std::move(name), std::move(path));
		scene->SetUID(uid);
		return AddScene(std::move(scene));
	}

	Scene& SceneStorage::AddScene(sys::Pointer<Scene> scene)
	{
		const std::uint64_t uid = scene->GetUID();
		Scene& stored = *m_mScenes.try_emplace(uid, std::move(scene)).first->second;
		UpdateScenePath(stored);
		return stored;
	}

	Scene* SceneStorage::GetScene(std::uint64_t uid) const noexcept
	{
		const auto found = m_mScenes.find(uid);
		return found != m_mScenes.end() ? found->second.Get() : nullptr;
	}

	Scene* SceneStorage::GetScene(sys::WStringView uidText) const noexcept
	{
		return GetScene(sys::parseHex64(uidText));
	}

	Scene* SceneStorage::GetSceneByPath(sys::WStringView path) const noexcept
	{
		const auto found = m_mPaths.find(path);
		return found != m_mPaths.end() ? found->second : nullptr;
	}

	void SceneStorage::RemoveScene(const Scene& scene)
	{
		const auto found = m_mScenes.find(scene.GetUID());
		if (found == m_mScenes.end())
			return;
		const Scene* removed = found->second.Get();
		std::erase_if(m_mPaths, [removed](const auto& entry) { return entry.second == removed; });
		m_mScenes.erase(found);
	}

	void SceneStorage::Clear() noexcept
	{
		m_mPaths.clear();
		m_mScenes.clear();
	}

	void SceneStorage::Reserve(std::uint32_t count)
	{
		m_mScenes.reserve(count);
	}

	void SceneStorage::UpdateScenePath(Scene& scene)
	{
		if (!scene.GetPath().IsEmpty())
			m_mPaths.try_emplace(scene.GetPath().ToString(), &scene);
	}
}
