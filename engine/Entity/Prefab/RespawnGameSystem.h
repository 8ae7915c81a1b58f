#pragma once
// The game system ("EntityRespawn") that re-applies, per scene, what
// happened to respawnable entities. The entity scene system calls it with
// the scene and its world at pre-start (ApplyToScene) and at start
// (FireRespawnEvents). It keeps no records yet: respawn sets, their records
// and triggers come with the respawn feature, so both calls change nothing.

#include "engine/Game/GameSystem.h"

namespace vl::game
{
	class Scene;
}

namespace vl::ecs
{
	class World;

	class RespawnGameSystem final : public game::GameSystem<RespawnGameSystem>
	{
	public:
		static Declaration GenerateDeclaration();

		void Init(const game::GameContext&) override {}
		void Start() override {}

		void ApplyToScene(const game::Scene& scene, World& world);
		void FireRespawnEvents(const game::Scene& scene, World& world);
	};
}
