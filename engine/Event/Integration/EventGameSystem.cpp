#include "engine/Event/Integration/EventGameSystem.h"

#include "engine/Core/BaseContext.h"
#include "engine/Event/Context.h"
#include "engine/Event/Integration/EventPrefabComponent.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "engine/Event/Runtime/StaticSectionObject.h"

namespace vl::event
{
	EventGameSystem::EventGameSystem() = default;

	// The members go in reverse order: the section object before the serializer holding its record.
	EventGameSystem::~EventGameSystem() = default;

	game::BaseGameSystem::Declaration EventGameSystem::GenerateDeclaration() { return Declaration(u"Events", {}); }

	void EventGameSystem::Init(const game::GameContext& context)
	{
		m_gameContext = context;
		m_gameSceneContext = game::SceneContext(m_gameContext, nullptr);
	}

	void EventGameSystem::Start()
	{
		m_events.Start(*this, u"Game", m_gameSceneContext);
		if (const core::BaseContext* context = m_gameContext.GetBaseContext())
			initPrefabDefaults(*context, u"Game");
	}

	void EventGameSystem::End()
	{
		m_events.End(*this);
		if (const core::BaseContext* context = m_gameContext.GetBaseContext())
			clearPrefabDefaults(*context, u"Game");
	}

	void EventGameSystem::Reset()
	{
		m_events.Reset();
		m_serializer.Reset();
	}

	void EventGameSystem::PreUpdate(float timeStep) { m_events.PreUpdate(timeStep); }

	void EventGameSystem::Update(float timeStep) { m_events.Update(timeStep); }

	void EventGameSystem::Load(const yaml::MapNode& map) { m_serializer.Load(map, m_gameContext); }

	void EventGameSystem::PostLoad() { m_events.CallSaveLoaded(); }

	void EventGameSystem::Save(yaml::MapNode& map) const { m_serializer.Save(map); }

	void EventGameSystem::CallInit()
	{
		if (!m_initPending)
			return;
		m_events.CallInit();
		m_initPending = false;
	}

	RuntimeBlock& EventGameSystem::GetBlock(sys::WStringView blockName) const
	{
		const core::BaseContext& context = m_gameContext;
		return context.event->runtimeStorage->GetBlock(blockName);
	}

	void EventGameSystem::SetContext(const game::SceneContext* context) { m_events.SetContext(context ? *context : m_gameSceneContext); }

	void EventGameSystem::AddInstance(sys::WStringView scope, sys::WStringView name, RuntimeInstanceObject& object, bool isTemporary)
	{
		if (!name.IsEmpty())
			m_serializer.AddEvent(scope, name, object, isTemporary);
	}

	void EventGameSystem::RemoveInstance(sys::WStringView scope, sys::WStringView name, const RuntimeInstanceObject& object)
	{
		if (!name.IsEmpty())
			m_serializer.RemoveEvent(scope, name, object);
	}

	void EventGameSystem::AddSection(sys::WStringView sectionName, StaticSectionObject& section)
	{
		m_serializer.AddStaticSection(sectionName, section);
	}

	void EventGameSystem::RemoveSection(sys::WStringView sectionName) { m_serializer.RemoveStaticSection(sectionName); }

	core::ConstVariableView EventGameSystem::TryGetCurrentVariable(sys::WStringView scope, sys::WStringView name, sys::WStringView variable) const
	{
		return m_serializer.TryGetVariable(scope, name, variable);
	}

	void EventGameSystem::CopyFromRecord(const EventGameSystem& other) { m_serializer.CopyFrom(other.m_serializer); }
}
