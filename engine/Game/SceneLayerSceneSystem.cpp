#include "engine/Game/SceneLayerSceneSystem.h"

#include "engine/Game/SceneGameSystem.h"

namespace vl::game
{
	SceneLayerSceneSystem::Declaration SceneLayerSceneSystem::GenerateDeclaration()
	{
		return Declaration(u"SceneLayer", {});
	}

	void SceneLayerSceneSystem::Init(const SceneContext& context)
	{
		m_pSceneSystem = &SceneGameSystem::Get(context);
	}

	void SceneLayerSceneSystem::PreStart()
	{
		// Systems see their runtime as const; the runtime itself, made by the
		// scene manager and owned by the scene game system, is not.
		m_pSceneSystem->ForceApplyLayers(const_cast<SceneRuntime&>(GetScene()));
	}
}
