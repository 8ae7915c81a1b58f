#include "engine/Player/PlayerRegistry.h"

namespace vl::player
{
	void PlayerRegistry::AddSystem(Creator creator, const BasePlayerSystem::Declaration& declaration)
	{
		m_vSystemCreators.EmplaceBack(creator);
		m_vSystemDeclarations.EmplaceBack(&declaration);
	}

	PlayerRegistry::Systems PlayerRegistry::CreateSystems(const core::BaseContext& context) const
	{
		Systems systems;
		systems.Reserve(m_vSystemCreators.Size());
		for (const Creator creator : m_vSystemCreators)
			systems.EmplaceBack(creator(context));
		return systems;
	}
}
