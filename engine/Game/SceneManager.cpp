#include "engine/Game/SceneManager.h"

#include "engine/Core/BaseContext.h"
#include "engine/Game/Context.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/Gfx/BlockFiles.h"
#include "sdk/File/FileException.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Format.h"

#include <utility>

namespace vl::game
{
	void SceneManager::AddSceneExtention(SceneExtentionCreator creator, const SceneExtentionDeclaration& declaration)
	{
		m_vExtentionCreators.EmplaceBack(creator);
		m_vExtentionDeclarations.EmplaceBack(&declaration);
	}

	void SceneManager::AddLayerExtention(LayerExtentionCreator creator, const BaseSceneLayerExtention::Declaration& declaration)
	{
		m_vLayerExtentionCreators.EmplaceBack(creator);
		m_vLayerExtentionDeclarations.EmplaceBack(&declaration);
	}

	void SceneManager::AddSystem(SystemCreator creator, const BaseSceneSystem::Declaration& declaration)
	{
		m_vSystemCreators.EmplaceBack(creator);
		m_vSystemDeclarations.EmplaceBack(&declaration);
	}

	SceneManager::Extentions SceneManager::CreateExtentions(const Scene& scene, const Game& game, const core::BaseContext& context) const
	{
		Extentions extentions;
		extentions.Reserve(m_vExtentionCreators.Size());
		for (const SceneExtentionCreator creator : m_vExtentionCreators)
			extentions.EmplaceBack(creator(context));
		for (const sys::Pointer<BaseSceneExtention>& extention : extentions)
		{
			extention->SetGame(game);
			extention->SetScene(scene);
		}
		return extentions;
	}

	void SceneManager::InitScene(Scene& scene, const Game& game, const core::BaseContext& context) const
	{
		scene.SetExtentions(CreateExtentions(scene, game, context));
	}

	sys::Pointer<SceneLayer> SceneManager::CreateSceneLayer(Scene& scene, const Game& game, std::u16string name,
		const core::BaseContext& context) const
	{
		sys::Pointer<SceneLayer> layer = sys::makePointer<SceneLayer>(scene, std::move(name));
		SceneLayer::Extentions extentions;
		extentions.Reserve(m_vLayerExtentionCreators.Size());
		for (const LayerExtentionCreator creator : m_vLayerExtentionCreators)
			extentions.EmplaceBack(creator(context));
		for (const sys::Pointer<BaseSceneLayerExtention>& extention : extentions)
			extention->Setup(*layer, game);
		layer->SetExtentions(std::move(extentions));
		return layer;
	}

	sys::Pointer<SceneRuntime> SceneManager::CreateSceneRuntime(Scene& scene, const GameContext& context, bool primary) const
	{
		sys::Pointer<SceneRuntime> runtime = sys::makePointer<SceneRuntime>(scene, primary);
		SceneRuntime::Systems systems;
		systems.Reserve(m_vSystemCreators.Size());
		for (const SystemCreator creator : m_vSystemCreators)
			systems.EmplaceBack(creator());
		for (const sys::Pointer<BaseSceneSystem>& system : systems)
			system->SetScene(*runtime);
		runtime->SetSystems(std::move(systems));
		runtime->SetGameContext(context);
		InitSystems(*runtime);
		return runtime;
	}

	void SceneManager::InitSystems(const SceneRuntime& runtime)
	{
		for (const sys::Pointer<BaseSceneSystem>& system : runtime.GetSystems())
			system->Init(runtime.GetContext());
	}

	void SceneManager::LoadScene(Scene& scene, const Game&, const core::BaseContext& context)
	{
		if (!scene.IsLoaded())
		{
			scene.SetLoaded(true);
			try
			{
				const file::WorkingDirectory sceneFolder(scene.GetPath(), false, false);
				// Packages are read from the working directory: another folder would give another scene's data.
				if (!sceneFolder.IsValid() && !scene.GetPath().IsEmpty())
					throw file::FileException(sys::format("Failed to set current working directory to '{}'.", scene.GetPath()));
				const SceneIO& reader = context.game->sceneIO;
				if (m_binary)
					reader.LoadSceneFromFileBinary(scene);
				else
					reader.LoadSceneFromFile(scene);
				for (const sys::Pointer<BaseSceneExtention>& extention : scene.GetExtentions())
					extention->OnPostLoad();
			}
			catch (...)
			{
				// Whatever the extensions took in is let go again, so that the
				// scene is as unloaded as before and a later load reads it anew.
				UnloadContents(scene);
				scene.SetLoaded(false);
				gfx::unregisterBlockFile(makeSceneAssetBlockName(scene));
				throw;
			}
		}
		++m_mUseCounts[&scene];
	}

	SceneManager::LoadedSceneBlock SceneManager::LoadSceneBlock(Scene& scene, const Game& game, const core::BaseContext& context)
	{
		LoadScene(scene, game, context);
		return {&scene, this};
	}

	void SceneManager::OnNewScene(Scene& scene)
	{
		scene.SetLoaded(true);
		m_mUseCounts.try_emplace(&scene, std::uint8_t(1));
	}

	void SceneManager::UnloadScene(Scene& scene)
	{
		const auto found = m_mUseCounts.find(&scene);
		if (found == m_mUseCounts.end())
			return;
		if (found->second != 1)
		{
			// A kept-loaded scene at 0 stays at 0.
			if (found->second > 0)
				--found->second;
			return;
		}
		if (scene.KeepLoaded())
		{
			found->second = 0;
			return;
		}
		onUnloadScene.Emit(scene);
		UnloadContents(scene);
		scene.SetLoaded(false);
		gfx::unregisterBlockFile(makeSceneAssetBlockName(scene));
		m_mUseCounts.erase(&scene);
	}

	std::uint8_t SceneManager::GetUseCount(const Scene& scene) const noexcept
	{
		const auto found = m_mUseCounts.find(&scene);
		return found != m_mUseCounts.end() ? found->second : 0;
	}

	void SceneManager::UnloadContents(Scene& scene)
	{
		const auto layers = scene.GetLayers();
		for (std::uint8_t i = layers.Size(); i > 0; --i)
			for (const sys::Pointer<BaseSceneLayerExtention>& extention : layers[i - 1].second->GetExtentions())
				extention->OnUnload();
		const auto extentions = scene.GetExtentions();
		for (std::uint8_t i = extentions.Size(); i > 0; --i)
			extentions[i - 1]->OnUnload();
	}
}
