#include "samples/Builder/SceneBuilder.h"

#include "engine/Core/BaseContext.h"
#include "engine/Core/BuildTarget.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Runtime/LinkedClassWriter.h"
#include "engine/Event/Integration/SceneExtension.h"
#include "engine/Event/Runtime/ReplacementConstructorContainer.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GlobalLayer.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "engine/System/Compression.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vl::sample
{
	namespace
	{
		template <class Owner>
		void writeAttributes(const Owner& object, file::OutFileStream& stream)
		{
			for (const auto& entry : object.GetDeclaration().GetEntries())
				core::VariableBinaryIO::ToFileBinary(entry.GetValue(object), stream, false);
		}

		std::vector<game::Scene*> scenesByUID(const game::SceneStorage& storage)
		{
			std::vector<game::Scene*> scenes;
			scenes.reserve(storage.Size());
			for (const auto& [uid, scene] : storage)
				scenes.push_back(scene.Get());
			std::sort(scenes.begin(), scenes.end(), [](const game::Scene* a, const game::Scene* b) { return a->GetUID() < b->GetUID(); });
			return scenes;
		}

		void writeScene(const game::Scene& scene, file::OutFileStream& stream)
		{
			stream.WriteUInt64(scene.GetUID());
			stream.WriteWideStringView(scene.GetName());
			// Every scene of a text project has its extensions.
			stream.WriteBool(false);
			stream.WriteBool(scene.KeepLoaded());
			stream.WriteCustomValueCheck(scene.GetExtentions().Size());
			for (const sys::Pointer<game::BaseSceneExtention>& extention : scene.GetExtentions())
				writeAttributes(*extention, stream);
			for (const sys::Pointer<game::BaseSceneExtention>& extention : scene.GetExtentions())
				extention->OnPreSaveBinary(stream);
			stream.WriteByte(scene.GetLayers().Size());
			for (const game::Scene::LayerEntry& entry : scene.GetLayers())
			{
				const game::SceneLayer& layer = *entry.second;
				stream.WriteWideStringView(layer.GetName());
				stream.WriteBool(layer.IsSerializable());
				stream.WriteByte(layer.GetGlobalLayerKey());
				for (const sys::Pointer<game::BaseSceneLayerExtention>& extention : layer.GetExtentions())
					writeAttributes(*extention, stream);
			}
		}
	}

	void writeSceneList(const game::SceneGameExtention& settings, const core::BaseContext& context, file::OutFileStream& stream)
	{
		stream.WriteByte(settings.GetNextGlobalLayerKey());
		stream.WriteByte(settings.GetGlobalLayers().Size());
		for (const auto& [key, layer] : settings.GetGlobalLayers())
		{
			stream.WriteWideStringView(layer->GetName());
			stream.WriteByte(key);
		}
		const std::vector<game::Scene*> scenes = scenesByUID(context.game->sceneStorage);
		stream.WriteUInt(static_cast<std::uint32_t>(scenes.size()));
		for (const game::Scene* scene : scenes)
			writeScene(*scene, stream);
	}

	ScenePackage buildScenePackage(const game::Scene& scene, sys::WStringView folder, bool debug)
	{
		file::OutFileStreamStoreMemory package(debug);
		const auto extentions = scene.GetExtentions();
		for (const sys::Pointer<game::BaseSceneExtention>& extention : extentions)
		{
			package.WriteCustomValueCheck(extention->GetDeclaration().GetName());
			extention->OnSaveBinary(package);
		}
		for (const sys::Pointer<game::BaseSceneExtention>& extention : extentions)
		{
			package.WriteCustomValueCheck(extention->GetDeclaration().GetName());
			// The scene's script block and its two replacement-constructor tables, all empty.
			if (dynamic_cast<const event::SceneExtension*>(extention.Get()))
			{
				event::writeEmptyBlockData(package);
				event::impl::EntityReplacementConstructors(nullptr).SaveBinary(package);
				event::impl::CompositeReplacementConstructors(nullptr).SaveBinary(package);
			}
			extention->OnPostSaveBinary(package);
		}
		for (const game::Scene::LayerEntry& layer : scene.GetLayers())
		{
			package.WriteCustomValueCheck(layer.first);
			for (const sys::Pointer<game::BaseSceneLayerExtention>& extention : layer.second->GetExtentions())
			{
				package.WriteCustomValueCheck(extention->GetDeclaration().GetName());
				extention->OnSaveBinary(package);
			}
		}
		return ScenePackage{file::makeFolderPath(folder) + scene.GetUIDString().ToString() + u".vpak", std::move(package)};
	}

	void writeScenePackage(const game::Scene& scene, sys::WStringView folder, bool debug)
	{
		const ScenePackage package = buildScenePackage(scene, folder, debug);
		sys::Compression::Compress(package.data, package.path);
	}

	std::vector<ScenePackage> buildScenePackages(const game::Game& game, const core::BaseContext& context, sys::WStringView folder, bool debug)
	{
		std::vector<ScenePackage> packages;
		game::SceneManager& manager = context.game->sceneManager;
		for (game::Scene* scene : scenesByUID(context.game->sceneStorage))
		{
			manager.LoadScene(*scene, game, context);
			// Unloaded again also when its package cannot be built.
			struct Unload
			{
				game::SceneManager& manager;
				game::Scene& scene;
				~Unload() { manager.UnloadScene(scene); }
			} unload{manager, *scene};
			packages.push_back(buildScenePackage(*scene, folder, debug));
		}
		return packages;
	}

	void writeScenePackages(std::vector<ScenePackage>& packages, sys::WStringView folder)
	{
		file::createAllDirectories(folder);
		for (const ScenePackage& package : packages)
			sys::Compression::Compress(package.data, package.path);
	}
}
