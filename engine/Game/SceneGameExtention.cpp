#include "engine/Game/SceneGameExtention.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Game/ObjectAccessors.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "engine/YAML/RootDoc.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <vector>

namespace vl::game
{
	namespace
	{
		constexpr sys::WStringView ScenesFolder = u"../Scenes";

		template <class Owner>
		void readAttributesBinary(Owner& object, file::InFileStream& stream)
		{
			for (const auto& entry : object.GetDeclaration().GetEntries())
				entry.SetValue(object, core::VariableBinaryIO::FromFileBinary(entry.GetTypeId(), stream));
		}
	}

	SceneGameExtention::SceneGameExtention(const core::BaseContext& context) noexcept
		: m_pContext(&context), m_pStorage(&context.game->sceneStorage), m_pManager(&context.game->sceneManager)
	{
	}

	SceneGameExtention::~SceneGameExtention()
	{
		// The global-layer accessor outlives every game.
		impl::onSceneSettingsDestroyed(*this);
	}

	GameExtentionDeclaration SceneGameExtention::GenerateDeclaration()
	{
		using Functions = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<SceneGameExtention, Scene*>>;
		GameExtentionDeclaration::Entries entries;
		// A reference to a scene, written and read by the scene's UID.
		entries.EmplaceBack(u"StartScene",
			GameExtentionDeclaration::EntryType::AttributeTypeParam{core::BaseAttributeEntry::TypeParam(core::Variable(core::typeIdOf<Scene*>())),
				sys::makePointer<core::AttributePolymorphicFunctions<BaseGameExtention, Functions>>(Functions(&SceneGameExtention::m_pStartScene))});
		return GameExtentionDeclaration(u"Scenes", std::move(entries), true);
	}

	GlobalLayer& SceneGameExtention::AddGlobalLayer(std::u16string name)
	{
		const std::uint8_t key = m_nextGlobalLayerKey++;
		return *m_vGlobalLayers.EmplaceBack(key, sys::makePointer<GlobalLayer>(std::move(name), key)).second;
	}

	GlobalLayer& SceneGameExtention::AquireGlobalLayer(std::uint8_t key)
	{
		if (GlobalLayer* layer = GetGlobalLayer(key))
			return *layer;
		throw VLRuntimeError(sys::format("The project has no global layer with key {}.", static_cast<unsigned>(key)));
	}

	GlobalLayer* SceneGameExtention::GetGlobalLayer(std::uint8_t key) const noexcept
	{
		for (const GlobalLayerEntry& entry : m_vGlobalLayers)
			if (entry.first == key)
				return entry.second.Get();
		return nullptr;
	}

	void SceneGameExtention::OnNew()
	{
		file::createDirectories(ScenesFolder);
	}

	void SceneGameExtention::OnPreLoad()
	{
		const SceneIO& reader = m_pContext->game->sceneIO;
		reader.FindScenes(ScenesFolder, *m_pGame, *m_pContext);
		for (const auto& [uid, scene] : *m_pStorage)
			reader.PreLoadScene(*scene);
	}

	void SceneGameExtention::OnLoad(sys::StringView text)
	{
		const auto [document, root] = yaml::createRootDocFromData(text, u"Scenes");
		m_nextGlobalLayerKey = root.GetValue<std::uint8_t>(u"UID");
		const yaml::MapNode* layers = root.GetMapNode(u"GlobalLayers");
		if (!layers)
			return;
		for (const auto& [keyText, node] : *layers)
		{
			const auto key = keyText.ToInteger<std::uint8_t>();
			const yaml::ValueNode* value = node->As<yaml::ValueNode>();
			std::u16string name = value ? value->GetValue().ToString() : std::u16string();
			if (GlobalLayer* existing = GetGlobalLayer(key))
				existing->SetName(std::move(name));
			else
				m_vGlobalLayers.EmplaceBack(key, sys::makePointer<GlobalLayer>(std::move(name), key));
		}
	}

	void SceneGameExtention::OnPreLoadBinary(file::InFileStream& stream)
	{
		m_pManager->SetBinary(true);

		m_vGlobalLayers.Clear();
		m_nextGlobalLayerKey = stream.ReadByte();
		const std::uint8_t layerCount = stream.ReadByte();
		m_vGlobalLayers.Reserve(layerCount);
		for (std::uint8_t i = 0; i < layerCount; ++i)
		{
			std::u16string name = stream.ReadWideString();
			const std::uint8_t key = stream.ReadByte();
			m_vGlobalLayers.EmplaceBack(key, sys::makePointer<GlobalLayer>(std::move(name), key));
		}

		// Every scene entry takes bytes of the data: a damaged count is refused
		// before room is reserved for it.
		const auto sceneCount = static_cast<std::uint32_t>(stream.CheckCount(stream.ReadUInt()));
		m_pStorage->Reserve(sceneCount);
		const std::u16string folder = file::getAbsolutePath(u"Scenes/");
		for (std::uint32_t i = 0; i < sceneCount; ++i)
			ReadSceneBinary(stream, folder);
	}

	void SceneGameExtention::ReadSceneBinary(file::InFileStream& stream, std::u16string folder)
	{
		const std::uint64_t uid = stream.ReadUInt64();
		std::u16string name = stream.ReadWideString();
		const bool layersOnly = stream.ReadBool();
		Scene& scene = m_pStorage->OnSceneFound(uid, std::move(name), std::move(folder));

		const auto readLayer = [&](sys::Pointer<SceneLayer> layer)
		{
			layer->SetSerializable(stream.ReadBool());
			const std::uint8_t key = stream.ReadByte();
			layer->SetGlobalLayer(key == SceneLayer::NO_GLOBAL_LAYER ? nullptr : GetGlobalLayer(key));
			return layer;
		};

		if (layersOnly)
		{
			const std::uint8_t layerCount = stream.ReadByte();
			for (std::uint8_t i = 0; i < layerCount; ++i)
			{
				std::u16string layerName = stream.ReadWideString();
				scene.AddLayer(readLayer(sys::makePointer<SceneLayer>(scene, std::move(layerName))));
			}
			return;
		}

		scene.SetKeepLoaded(stream.ReadBool());
		m_pManager->InitScene(scene, *m_pGame, *m_pContext);
		stream.ReadCustomValueCheck(scene.GetExtentions().Size());
		for (const sys::Pointer<BaseSceneExtention>& extention : scene.GetExtentions())
			readAttributesBinary(*extention, stream);
		for (const sys::Pointer<BaseSceneExtention>& extention : scene.GetExtentions())
			extention->OnPreLoadBinary(stream);

		const std::uint8_t layerCount = stream.ReadByte();
		for (std::uint8_t i = 0; i < layerCount; ++i)
		{
			std::u16string layerName = stream.ReadWideString();
			SceneLayer& layer = scene.AddLayer(readLayer(m_pManager->CreateSceneLayer(scene, *m_pGame, std::move(layerName), *m_pContext)));
			for (const sys::Pointer<BaseSceneLayerExtention>& extention : layer.GetExtentions())
				readAttributesBinary(*extention, stream);
		}
		// Read from the project, not changed since.
		scene.SetDirty(false);
	}

	void SceneGameExtention::OnUnload()
	{
		m_pStorage->Clear();
	}

	std::string SceneGameExtention::OnSave() const
	{
		auto [document, root] = yaml::createRootDocVersion(u"Scenes", 1);
		root.AddValue(u"UID", static_cast<std::uint32_t>(m_nextGlobalLayerKey));
		yaml::MapNode& layers = root.AddMap(u"GlobalLayers");
		std::vector<const GlobalLayerEntry*> sorted;
		for (const GlobalLayerEntry& entry : m_vGlobalLayers)
			if (entry.second->IsValid())
				sorted.push_back(&entry);
		std::sort(sorted.begin(), sorted.end(), [](const GlobalLayerEntry* a, const GlobalLayerEntry* b) { return a->first < b->first; });
		for (const GlobalLayerEntry* entry : sorted)
			layers.AddValue(sys::format(u"{}", static_cast<unsigned>(entry->first)), entry->second->GetName());
		return document.SaveData();
	}
}
