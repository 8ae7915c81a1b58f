#include "engine/Player/PlayerGameSystem.h"

#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/SceneContext.h"
#include "engine/Player/PlayerRuntime.h"
#include "engine/Player/PlayerSystem.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <cstdlib>

namespace vl::player
{
	namespace
	{
		bool isRunningInPlayer() noexcept
		{
			return true;
		}
	}

	PlayerGameSystem::Declaration PlayerGameSystem::GenerateDeclaration()
	{
		return Declaration(u"Player", {});
	}

	void PlayerGameSystem::OnRegister(sys::WStringView sourcePath)
	{
		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<true>(&isRunningInPlayer, u"IsRunningInPlayer"), sourcePath);
		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<false>(&PlayerGameSystem::QuitGame, u"QuitGame"), sourcePath);
	}

	void PlayerGameSystem::Reset()
	{
		if (m_pRuntime)
			m_pRuntime->Reset();
	}

	void PlayerGameSystem::PostLoad()
	{
		if (m_pRuntime)
			m_pRuntime->PostLoad();
	}

	void PlayerGameSystem::QuitGame()
	{
		std::exit(0);
	}

	PlayerRuntime* impl::tryGetRuntimeFromScene(const game::SceneContext& context) noexcept
	{
		const game::GameRuntime* runtime = context.GetGameRuntime();
		if (!runtime)
			return nullptr;
		return PlayerGameSystem::Get(*runtime).TryGetRuntime();
	}

	PlayerRuntime* impl::tryGetRuntimeFromGame(const game::GameContext& context) noexcept
	{
		const game::GameRuntime* runtime = context.GetRuntime();
		const std::uint8_t type = PlayerGameSystem::GetStaticType();
		if (!runtime || type >= runtime->GetSystems().Size())
			return nullptr;
		// A runtime made without this system holds another one at its place.
		const game::BaseGameSystem& system = *runtime->GetSystems()[type];
		if (&system.GetDeclaration() != &PlayerGameSystem::GetStaticDeclaration())
			return nullptr;
		return static_cast<const PlayerGameSystem&>(system).TryGetRuntime();
	}

	PlayerRuntime& impl::getRuntimeFromScene(const game::SceneContext& context) noexcept
	{
		return PlayerGameSystem::Get(*context.GetGameRuntime()).GetRuntime();
	}

	void impl::throwMissingPlayerRuntime(const BasePlayerSystem::Declaration& declaration)
	{
		throw VLRuntimeError(sys::format("No game is active when trying to access PlayerSystem '{}'.", declaration.GetName()));
	}
}
