#include "engine/Game/BaseSceneSystem.h"

#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

namespace vl::game
{
	void BaseSceneSystem::OnLayersChanged(LayerChanges) {}

	void BaseSceneSystem::PreStart() {}

	void BaseSceneSystem::PrepareStart() {}

	void BaseSceneSystem::Uninit() {}

	void BaseSceneSystem::End() {}

	void BaseSceneSystem::FinishEnd() {}

	void BaseSceneSystem::PostEnd() {}

	void BaseSceneSystem::OnEnable(bool) {}

	void BaseSceneSystem::OnDisable(bool) {}

	void BaseSceneSystem::PrepareUpdate(float) {}

	void BaseSceneSystem::PreUpdate(float) {}

	void BaseSceneSystem::Update(float) {}

	void BaseSceneSystem::PostUpdate(float) {}

	namespace impl
	{
		void onSceneSystemMissing(const BaseSceneSystem::Declaration& declaration)
		{
			throw VLRuntimeError(
				sys::format("No scene is currently loaded, when trying to access SceneSystem '{}'.", declaration.GetName()));
		}
	}
}
