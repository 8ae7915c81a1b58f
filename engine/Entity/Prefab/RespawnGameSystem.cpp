#include "engine/Entity/Prefab/RespawnGameSystem.h"

namespace vl::ecs
{
	RespawnGameSystem::Declaration RespawnGameSystem::GenerateDeclaration()
	{
		return Declaration(u"EntityRespawn", {});
	}

	void RespawnGameSystem::ApplyToScene(const game::Scene&, World&) {}

	void RespawnGameSystem::FireRespawnEvents(const game::Scene&, World&) {}
}
