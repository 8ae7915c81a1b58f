#include "engine/Game/SceneIO.h"

#include "engine/Core/BaseContext.h"
#include "engine/Core/Object.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableIO.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Game/ExtentionAttributes.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GlobalLayer.h"
#include "engine/Game/Log.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "engine/Gfx/BlockFiles.h"
#include "engine/System/Compression.h"
#include "engine/System/Uuid.h"
#include "engine/YAML/RootDoc.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vl::game
{
	namespace
	{
		constexpr sys::WStringView RootKey = u"Scene";
		constexpr sys::WStringView ExtentionsKey = u"Extentions";
		constexpr sys::WStringView LayersKey = u"Layers";
		constexpr sys::WStringView AttributesKey = u"Attributes";
		constexpr sys::WStringView GlobalLayerKey = u"GlobalLayer";
		constexpr sys::WStringView SerializableKey = u"IsSerializable";

		// A folder that cannot be entered ends the operation: going on in
		// another folder would read or write another scene's files.
		file::WorkingDirectory enterSceneFolder(sys::WStringView folder)
		{
			file::WorkingDirectory entered(folder, false, false);
			if (!entered.IsValid())
				throw file::FileException(sys::format("Failed to set current working directory to '{}'.", folder));
			return entered;
		}

		core::TypeId globalLayerType() noexcept
		{
			return core::TypeId(core::VariableType::Object, core::ObjectHelper<GlobalLayer>::GetStaticType());
		}

		// The map under the key, or null when the map or the key is missing or holds no map.
		const yaml::MapNode* childMap(const yaml::MapNode* map, sys::WStringView key) noexcept
		{
			return map ? map->GetMapNode(key) : nullptr;
		}

		const yaml::MapNode* attributesOf(const yaml::MapNode& entry) noexcept
		{
			return entry.GetMapNode(AttributesKey);
		}

		template <class Extention>
		void preLoadAttributes(Extention& extention, const yaml::MapNode* entry)
		{
			const auto& declaration = extention.GetDeclaration();
			if (!entry)
			{
				declaration.SetDefault(extention);
				return;
			}
			// A missing "Attributes" map reads as an empty one.
			static const yaml::MapNode empty;
			const yaml::MapNode* attributes = attributesOf(*entry);
			impl::loadAttributes(extention, declaration, attributes ? *attributes : empty, core::VariableParseContext());
		}

		// By declaration name in UTF-16 code units; equal names keep their order.
		template <class Extention>
		std::vector<const Extention*> sortedByName(sys::ArrayView<const sys::Pointer<Extention>, std::uint8_t> extentions)
		{
			std::vector<const Extention*> sorted;
			sorted.reserve(extentions.Size());
			for (const sys::Pointer<Extention>& extention : extentions)
				sorted.push_back(extention.Get());
			std::stable_sort(sorted.begin(), sorted.end(), [](const Extention* a, const Extention* b)
				{ return a->GetDeclaration().GetName() < b->GetDeclaration().GetName(); });
			return sorted;
		}

		template <class Extention>
		void saveExtention(const Extention& extention, yaml::MapNode& extentions)
		{
			const auto& declaration = extention.GetDeclaration();
			yaml::MapNode& entry = extentions.AddMap(declaration.GetName().ToString());
			impl::saveAttributes(extention, declaration, entry.AddMap(AttributesKey));
			extention.OnSave(entry);
		}

		void saveLayer(const SceneLayer& layer, yaml::MapNode& layers)
		{
			yaml::MapNode& entry = layers.AddMap(layer.GetName().ToString());
			const core::Object globalLayer =
				core::ObjectHelper<GlobalLayer>::MakeObject(const_cast<GlobalLayer*>(layer.GetGlobalLayer()));
			core::VariableIO::ToNode(globalLayer.ToView(), GlobalLayerKey, entry);
			if (!layer.IsGlobal())
				entry.AddValue(SerializableKey, layer.IsSerializable());
			yaml::MapNode& extentions = entry.AddMap(ExtentionsKey);
			for (const BaseSceneLayerExtention* extention : sortedByName(layer.GetExtentions()))
				saveExtention(*extention, extentions);
		}
	}

	SceneIO::SceneIO(SceneManager& manager, SceneStorage& storage) : m_manager(manager), m_storage(storage)
	{
		m_mDocuments.max_load_factor(1.0f);
	}

	SceneIO::~SceneIO() = default;

	void SceneIO::SetMissingDocumentCallback(MissingDocumentCallback callback, void* user) noexcept
	{
		m_missingDocumentCallback = callback;
		m_pMissingDocumentUser = user;
	}

	void SceneIO::FindScenes(sys::WStringView folder, const Game& game, const core::BaseContext& context) const
	{
		const std::u16string absolute = file::getAbsolutePath(folder);
		if (!file::exists(absolute))
			return;
		for (const sys::WStringView path : file::iterateDirectory(absolute, true, SCENE_EXTENSION))
			FindSceneFromFile(path, game, context);
	}

	Scene& SceneIO::FindSceneFromFile(sys::WStringView path, const Game& game, const core::BaseContext& context) const
	{
		std::u16string folder = file::getDirectory(path).ToString();
		std::u16string name = file::getFileName(folder).ToString();
		const file::WorkingDirectory sceneFolder = enterSceneFolder(folder);

		// Everything that can fail on a malformed file fails here, before any scene is touched.
		auto [document, root, version] = yaml::createRootDocFromFileVersion(SCENE_FILE, RootKey, SCENE_VERSION);
		if (version != 1 && version != 2)
			Log::Warning(nullptr, "Unknown Scene file version {0}. Supported: (1, 2).", static_cast<unsigned>(version));

		const yaml::ValueNode* uidNode = root.GetValueNode(u"UID");
		const std::uint64_t uid = uidNode ? sys::parseHex64(uidNode->GetValue()) : sys::generateRandomHashUID64(name);
		const bool keepLoaded = version != 1 && root.GetValue<bool>(u"KeepLoaded");

		// A scene this reader found before stays as it is: its document is the
		// cached one, and taking layers or extensions from another file would
		// mix two documents (and drop the contents of a loaded scene).
		if (m_mDocuments.contains(uid))
			if (Scene* known = m_storage.GetScene(uid))
			{
				if (known->GetPath() != sys::WStringView(folder))
					Log::Warning(nullptr, "Scene '{}' in '{}' has the UID {} of the scene '{}' in '{}'. It is ignored.", name, folder,
						known->GetUIDString(), known->GetName(), known->GetPath());
				return *known;
			}

		Scene& scene = m_storage.OnSceneFound(uid, std::move(name), std::move(folder));
		if (version == 1)
			scene.SetDirty(true);
		scene.SetKeepLoaded(keepLoaded);

		const yaml::MapNode* layers = root.GetMapNode(LayersKey);
		Scene::Layers sceneLayers;
		if (layers)
		{
			sceneLayers.Reserve(static_cast<std::uint8_t>(layers->Size()));
			const core::VariableParseContext parse(GameContext(&context, nullptr), core::makeNoneSelfContext());
			for (const auto& [layerName, node] : *layers)
			{
				sys::Pointer<SceneLayer> layer = m_manager.CreateSceneLayer(scene, game, layerName.ToString(), context);
				const yaml::MapNode* entry = node->As<yaml::MapNode>();
				if (const yaml::BaseNode* globalNode = entry ? entry->GetNodeSafe(GlobalLayerKey) : nullptr)
				{
					const core::Variable globalLayer = core::VariableIO::FromNode(globalLayerType(), *globalNode, parse);
					layer->SetGlobalLayer(static_cast<const GlobalLayer*>(globalLayer.ToView().ToObject().GetObjectPtr()));
				}
				if (!layer->IsGlobal() && entry && entry->HasNode(SerializableKey))
					layer->SetSerializable(entry->GetValue<bool>(SerializableKey));
				const sys::WStringView key = layer->GetName();
				sceneLayers.Emplace(key, std::move(layer));
			}
		}
		scene.SetLayers(std::move(sceneLayers));

		if (!m_mDocuments.contains(uid))
		{
			CachedDocument cached{std::move(document), &root, root.GetMapNode(ExtentionsKey), layers};
			m_mDocuments.emplace(uid, std::move(cached));
		}
		m_manager.InitScene(scene, game, context);
		return scene;
	}

	const SceneIO::CachedDocument* SceneIO::FindDocument(const Scene& scene) const noexcept
	{
		const auto found = m_mDocuments.find(scene.GetUID());
		return found != m_mDocuments.end() ? &found->second : nullptr;
	}

	void SceneIO::PreLoadScene(Scene& scene) const
	{
		const CachedDocument* cached = FindDocument(scene);
		if (!cached)
			return;
		for (const sys::Pointer<BaseSceneExtention>& extention : scene.GetExtentions())
		{
			const yaml::MapNode* entry = childMap(cached->extentions, extention->GetDeclaration().GetName());
			preLoadAttributes(*extention, entry);
			if (entry)
				extention->OnPreLoad(*entry);
		}
		for (const Scene::LayerEntry& layer : scene.GetLayers())
		{
			const yaml::MapNode* extentions = childMap(childMap(cached->layers, layer.first), ExtentionsKey);
			for (const sys::Pointer<BaseSceneLayerExtention>& extention : layer.second->GetExtentions())
				preLoadAttributes(*extention, childMap(extentions, extention->GetDeclaration().GetName()));
		}
	}

	void SceneIO::LoadSceneFromFile(Scene& scene) const
	{
		if (scene.GetPath().IsEmpty())
		{
			Log::Error(nullptr, "Failed to load scene '{}'. Scene does not have a valid path.", scene.GetName());
			return;
		}
		const file::WorkingDirectory sceneFolder = enterSceneFolder(scene.GetPath());
		const CachedDocument* cached = FindDocument(scene);
		if (!cached)
		{
			if (m_missingDocumentCallback)
				m_missingDocumentCallback(m_pMissingDocumentUser, scene);
			return;
		}

		for (const sys::Pointer<BaseSceneExtention>& extention : scene.GetExtentions())
			extention->OnBeginLoad();
		for (const sys::Pointer<BaseSceneExtention>& extention : scene.GetExtentions())
		{
			const sys::WStringView name = extention->GetDeclaration().GetName();
			if (const yaml::MapNode* entry = childMap(cached->extentions, name))
				extention->OnLoad(*entry);
			else
			{
				extention->OnNew();
				scene.SetDirty(true);
				Log::Warning(nullptr, "Scene '{}' is missing extention entry '{}'. Default extention entry created.", scene.GetName(), name);
			}
		}
		for (const Scene::LayerEntry& layer : scene.GetLayers())
		{
			const yaml::MapNode* extentions = childMap(childMap(cached->layers, layer.first), ExtentionsKey);
			for (const sys::Pointer<BaseSceneLayerExtention>& extention : layer.second->GetExtentions())
			{
				if (const yaml::MapNode* entry = childMap(extentions, extention->GetDeclaration().GetName()))
					extention->OnLoad(*entry);
				else
					scene.SetDirty(true);
			}
		}
	}

	void SceneIO::LoadSceneFromFileBinary(Scene& scene) const
	{
		const std::u16string display = makeSceneDisplayString(scene);
		Log::Info(nullptr, "Attempting to load scene '{}'.", display);

		const std::u16string fileName = scene.GetUIDString().ToString() + u".vpak";
		try
		{
			ReadSceneBinary(scene, fileName);
		}
		catch (const file::FileException& error)
		{
			file::rethrowNamingFile(file::getAbsolutePath(fileName), error);
		}
		Log::Info(nullptr, "Sucessfully loaded scene '{}'.", display);
	}

	void SceneIO::ReadSceneBinary(Scene& scene, sys::WStringView fileName) const
	{
		file::InFileStreamStore stream = sys::Compression::UncompressBinaryFile(fileName);
		// The textures of the scene's block read their data from this file again after a device reset.
		gfx::registerBlockFile(makeSceneAssetBlockName(scene), file::getAbsolutePath(fileName));

		const auto extentions = scene.GetExtentions();
		for (const sys::Pointer<BaseSceneExtention>& extention : extentions)
			extention->OnBeginLoad();
		for (const sys::Pointer<BaseSceneExtention>& extention : extentions)
		{
			stream.ReadCustomValueCheck(extention->GetDeclaration().GetName());
			extention->OnLoadBinary(stream);
		}
		for (const sys::Pointer<BaseSceneExtention>& extention : extentions)
		{
			stream.ReadCustomValueCheck(extention->GetDeclaration().GetName());
			extention->OnPostLoadBinary(stream);
		}
		for (const Scene::LayerEntry& layer : scene.GetLayers())
		{
			stream.ReadCustomValueCheck(layer.first);
			for (const sys::Pointer<BaseSceneLayerExtention>& extention : layer.second->GetExtentions())
			{
				stream.ReadCustomValueCheck(extention->GetDeclaration().GetName());
				extention->OnLoadBinary(stream);
			}
		}
	}

	void SceneIO::SaveScene(const Scene& scene, bool full) const
	{
		const file::WorkingDirectory sceneFolder = enterSceneFolder(scene.GetPath());
		const std::vector<const BaseSceneExtention*> extentions = sortedByName(scene.GetExtentions());
		if (!full)
		{
			yaml::MapNode discarded;
			for (const BaseSceneExtention* extention : extentions)
				if (extention->GetDeclaration().SavesExternal())
					extention->OnSave(discarded);
			return;
		}

		auto [document, root] = yaml::createRootDocVersion(RootKey, SCENE_VERSION);
		root.AddValue(u"UID", sys::toHexString(scene.GetUID(), 16));
		root.AddValue(u"KeepLoaded", scene.KeepLoaded());
		yaml::MapNode& extentionMap = root.AddMap(ExtentionsKey);
		for (const BaseSceneExtention* extention : extentions)
			saveExtention(*extention, extentionMap);
		yaml::MapNode& layerMap = root.AddMap(LayersKey);
		for (const Scene::LayerEntry& layer : scene.GetLayers())
			saveLayer(*layer.second, layerMap);
		document.SaveFile(SCENE_FILE);

		CachedDocument cached{std::move(document), &root, &extentionMap, &layerMap};
		m_mDocuments.insert_or_assign(scene.GetUID(), std::move(cached));
	}
}
