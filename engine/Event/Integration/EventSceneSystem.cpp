#include "engine/Event/Integration/EventSceneSystem.h"

#include "engine/Event/Integration/EventGameSystem.h"
#include "engine/Event/Integration/EventPrefabComponent.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneRuntime.h"

namespace vl::event
{
	game::BaseSceneSystem::Declaration EventSceneSystem::GenerateDeclaration() { return Declaration(u"Events", {}); }

	void EventSceneSystem::Init(const game::SceneContext& context)
	{
		m_pGameSystem = &EventGameSystem::Get(context);
		m_context = context;
	}

	void EventSceneSystem::PrepareStart()
	{
		const std::u16string block = game::makeSceneAssetBlockName(GetScene());
		m_events.Start(*m_pGameSystem, block, m_context);
		m_pGameSystem->SetContext(&m_context);
		if (const core::BaseContext* context = m_context.GetBaseContext())
			initPrefabDefaults(*context, block);
	}

	void EventSceneSystem::Start()
	{
		m_pGameSystem->CallInit();
		m_pGameSystem->GetEvents().CallSceneChanged(GetScene().GetScene(), GetScene().IsPrimary());
		m_events.CallInit();
	}

	void EventSceneSystem::End()
	{
		m_events.End(*m_pGameSystem);
		m_pGameSystem->SetContext(nullptr);
		if (const core::BaseContext* context = m_context.GetBaseContext())
			clearPrefabDefaults(*context, game::makeSceneAssetBlockName(GetScene()));
	}

	void EventSceneSystem::OnEnable(bool starting)
	{
		if (!starting)
			m_pGameSystem->SetContext(&m_context);
	}

	void EventSceneSystem::OnDisable(bool ending)
	{
		if (!ending)
			m_pGameSystem->SetContext(nullptr);
	}

	void EventSceneSystem::PreUpdate(float timeStep) { m_events.PreUpdate(timeStep); }

	void EventSceneSystem::Update(float timeStep) { m_events.Update(timeStep); }

	void EventSceneSystem::AddInstance(sys::WStringView scope, sys::WStringView name, RuntimeInstanceObject& object, bool isTemporary)
	{
		m_pGameSystem->AddInstance(scope, name, object, isTemporary);
	}

	void EventSceneSystem::RemoveInstance(sys::WStringView scope, sys::WStringView name, const RuntimeInstanceObject& object)
	{
		m_pGameSystem->RemoveInstance(scope, name, object);
	}
}
