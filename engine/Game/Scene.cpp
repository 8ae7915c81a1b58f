#include "engine/Game/Scene.h"

#include "engine/Game/SceneRuntime.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <utility>

namespace vl::game
{
	namespace
	{
		constexpr sys::WStringView BlockPrefix = u"Scene_";
	}

	Scene::Scene(std::u16string name, std::u16string path) noexcept : m_name(std::move(name)), m_path(std::move(path)) {}

	Scene::~Scene()
	{
		m_mLayers.Clear();
		m_vExtentions.Clear();
	}

	void Scene::SetUID(std::uint64_t uid)
	{
		m_uid = uid;
		m_uidString = sys::toHexString(uid, 16);
	}

	void Scene::SetDirty(bool dirty) noexcept
	{
		if (!dirty)
			m_dirtyState = SceneDirtyState::Clean;
		else if (m_dirtyState != SceneDirtyState::Pinned)
			m_dirtyState = SceneDirtyState::Dirty;
	}

	void Scene::SetExtentions(Extentions extentions) noexcept
	{
		m_vExtentions = std::move(extentions);
		m_preLoaded = true;
	}

	SceneLayer& Scene::AddLayer(sys::Pointer<SceneLayer> layer)
	{
		SceneLayer& added = *layer;
		added.SetOrder(m_mLayers.Size());
		m_mLayers.Emplace(added.GetName(), std::move(layer));
		SetDirty(true);
		return added;
	}

	void Scene::MoveLayer(const SceneLayer& layer, std::int8_t offset)
	{
		const std::uint8_t from = IndexOfLayer(layer);
		const auto to = static_cast<std::uint8_t>(from + offset);
		LayerEntry* entries = m_mLayers.begin();
		std::swap(entries[from], entries[to]);
		entries[from].second->SetOrder(from);
		entries[to].second->SetOrder(to);
		SetDirty(true);
	}

	void Scene::RemoveLayer(const SceneLayer& layer)
	{
		const std::uint8_t removed = IndexOfLayer(layer);
		// The map has no erase by position, and names need not be unique
		// while a layer is being renamed: rebuild it without the pair.
		Layers kept;
		kept.Reserve(static_cast<std::uint8_t>(m_mLayers.Size() - 1));
		sys::Pointer<SceneLayer> erased;
		std::uint8_t index = 0;
		for (LayerEntry& entry : m_mLayers)
		{
			if (index++ == removed)
			{
				erased = std::move(entry.second);
				continue;
			}
			entry.second->SetOrder(kept.Size());
			kept.Emplace(entry.first, std::move(entry.second));
		}
		m_mLayers = std::move(kept);
		SetDirty(true);
	}

	void Scene::RenameLayer(SceneLayer& layer, std::u16string name)
	{
		LayerEntry& entry = m_mLayers.begin()[IndexOfLayer(layer)];
		layer.SetName(std::move(name));
		entry.first = layer.GetName();
		SetDirty(true);
	}

	void Scene::SetLayers(Layers layers) noexcept
	{
		std::uint8_t order = 0;
		for (LayerEntry& entry : layers)
			entry.second->SetOrder(order++);
		m_mLayers = std::move(layers);
	}

	SceneLayer* Scene::TryGetLayer(sys::WStringView name) const noexcept
	{
		const sys::Pointer<SceneLayer>* found = m_mLayers.Find(name);
		return found ? found->Get() : nullptr;
	}

	std::uint8_t Scene::IndexOfLayer(const SceneLayer& layer) const noexcept
	{
		std::uint8_t index = 0;
		for (const LayerEntry& entry : m_mLayers)
		{
			if (entry.second.Get() == &layer)
				break;
			++index;
		}
		return index;
	}

	std::u16string makeSceneAssetBlockName(const Scene& scene)
	{
		return makeSceneAssetBlockName(scene.GetUIDString());
	}

	std::u16string makeSceneAssetBlockName(sys::WStringView uidText)
	{
		return sys::format(u"Scene_{}", uidText);
	}

	std::u16string makeSceneAssetBlockName(const SceneRuntime& runtime)
	{
		return makeSceneAssetBlockName(runtime.GetScene());
	}

	sys::WStringView parseSceneAssetBlock(sys::WStringView blockName) noexcept
	{
		return blockName.SubView(BlockPrefix.Size());
	}

	sys::WStringView tryParseSceneAssetBlock(sys::WStringView blockName) noexcept
	{
		if (blockName.StartsWith(BlockPrefix))
			return blockName.SubView(BlockPrefix.Size());
		return {};
	}

	std::u16string makeSceneDisplayString(const Scene& scene)
	{
		return sys::format(u"{} ({})", scene.GetName(), scene.GetUIDString());
	}
}
