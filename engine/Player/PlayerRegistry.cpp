#include "engine/Player/PlayerRegistry.h"

#include "engine/Core/BaseContext.h"
#include "engine/Game/Context.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Player/PlayerContext.h"
#include "engine/Player/PlayerRuntime.h"

#include <utility>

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

	sys::Pointer<PlayerRuntime> PlayerRegistry::CreateRuntime(const core::BaseContext& context, const game::Game& game) const
	{
		sys::Pointer<PlayerRuntime> runtime = sys::makePointer<PlayerRuntime>(context.game->gameManager.CreateRuntime(game, context));
		runtime->SetSystems(CreateSystems(context));
		const PlayerContext player(runtime->MakeGameContext(context), runtime.Get());
		for (const sys::Pointer<BasePlayerSystem>& system : runtime->GetSystems())
			system->Init(player);
		return runtime;
	}

	sys::Pointer<PlayerRuntime> PlayerRegistry::CreateDummyRuntime(const core::BaseContext& context) const
	{
		sys::Pointer<PlayerRuntime> runtime = sys::makePointer<PlayerRuntime>(nullptr);
		runtime->SetSystems(CreateSystems(context));
		return runtime;
	}
}
