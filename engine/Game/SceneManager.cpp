#include "engine/Game/SceneManager.h"

#include "engine/Game/Scene.h"
#include "engine/Game/SceneLayer.h"

#include <utility>

namespace vl::game
{
	void SceneManager::AddSceneExtention(SceneExtentionCreator creator, const SceneExtentionDeclaration& declaration)
	{
		m_vSceneExtentionCreators.EmplaceBack(creator);
		m_vSceneExtentionDeclarations.EmplaceBack(&declaration);
	}

	void SceneManager::AddLayerExtention(LayerExtentionCreator creator, const BaseSceneLayerExtention::Declaration& declaration)
	{
		m_vLayerExtentionCreators.EmplaceBack(creator);
		m_vLayerExtentionDeclarations.EmplaceBack(&declaration);
	}

	void SceneManager::InitScene(Scene& scene, const Game& game, const core::BaseContext& context) const
	{
		Scene::Extentions extentions;
		extentions.Reserve(m_vSceneExtentionCreators.Size());
		for (const SceneExtentionCreator creator : m_vSceneExtentionCreators)
		{
			sys::Pointer<BaseSceneExtention> extention = creator(context);
			extention->SetGame(game);
			extention->SetScene(scene);
			extentions.EmplaceBack(std::move(extention));
		}
		scene.SetExtentions(std::move(extentions));
	}

	sys::Pointer<SceneLayer> SceneManager::CreateSceneLayer(const Scene& scene, const Game& game, std::u16string name,
		const core::BaseContext&) const
	{
		sys::Pointer<SceneLayer> layer = sys::makePointer<SceneLayer>(scene, std::move(name));
		SceneLayer::Extentions extentions;
		extentions.Reserve(m_vLayerExtentionCreators.Size());
		for (const LayerExtentionCreator creator : m_vLayerExtentionCreators)
		{
			sys::Pointer<BaseSceneLayerExtention> extention = creator();
			extention->Setup(*layer, game);
			extentions.EmplaceBack(std::move(extention));
		}
		layer->SetExtentions(std::move(extentions));
		return layer;
	}
}
