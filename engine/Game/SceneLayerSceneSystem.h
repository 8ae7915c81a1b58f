#pragma once
// The scene system ("SceneLayer") that hands a starting scene runtime the
// layers that are switched on for its scene: in its PreStart it has the
// scene game system apply the layer state to the runtime. It keeps nothing
// in save states.

#include "engine/Game/SceneSystem.h"

namespace vl::game
{
	class SceneGameSystem;

	class SceneLayerSceneSystem final : public SceneSystem<SceneLayerSceneSystem>
	{
	public:
		// "SceneLayer", without attributes.
		static Declaration GenerateDeclaration();

		// Remembers the scene game system of the context's game runtime.
		void Init(const SceneContext& context) override;
		void PreStart() override;
		void Start() override {}

	private:
		SceneGameSystem* m_pSceneSystem = nullptr;
	};
}
