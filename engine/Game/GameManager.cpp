#include "engine/Game/GameManager.h"

#include "engine/Game/BaseGameExtention.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameRuntime.h"

#include <utility>

namespace vl::game
{
	void GameManager::AddExtention(ExtentionCreator creator, bool preConstruction, const GameExtentionDeclaration& declaration)
	{
		m_vExtentionCreators.EmplaceBack(ExtentionEntry{creator, preConstruction});
		m_vExtentionDeclarations.EmplaceBack(&declaration);
	}

	void GameManager::AddSystem(SystemCreator creator, const SystemDeclaration& declaration)
	{
		m_vSystemCreators.EmplaceBack(creator);
		m_vSystemDeclarations.EmplaceBack(&declaration);
	}

	GameManager::Extentions GameManager::CreateExtentions(const core::BaseContext& context, bool preConstruction) const
	{
		Extentions extentions;
		extentions.Reserve(preConstruction ? GetNumPreConstructionExtentions()
										   : m_vExtentionCreators.Size() - GetNumPreConstructionExtentions());
		for (const ExtentionEntry& entry : m_vExtentionCreators)
			if (entry.preConstruction == preConstruction)
				extentions.EmplaceBack(entry.creator(context));
		return extentions;
	}

	std::uint8_t GameManager::GetNumPreConstructionExtentions() const noexcept
	{
		std::uint8_t count = 0;
		for (const ExtentionEntry& entry : m_vExtentionCreators)
			if (entry.preConstruction)
				++count;
		return count;
	}

	sys::Pointer<GameRuntime> GameManager::CreateRuntime(const Game& game, const core::BaseContext& context) const
	{
		sys::Pointer<GameRuntime> runtime = sys::makePointer<GameRuntime>(game);
		GameRuntime::Systems systems;
		systems.Reserve(m_vSystemCreators.Size());
		for (const SystemCreator creator : m_vSystemCreators)
			systems.EmplaceBack(creator());
		runtime->SetSystems(std::move(systems));
		InitSystems(context, *runtime);
		return runtime;
	}

	void GameManager::InitSystems(const core::BaseContext& context, GameRuntime& runtime)
	{
		const GameContext gameContext(&context, &runtime);
		for (const sys::Pointer<BaseGameSystem>& system : runtime.GetSystems())
			system->Init(gameContext);
	}
}
