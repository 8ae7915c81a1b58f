#include "engine/Cutscene/CutsceneRuntime.h"

#include "engine/Entity/Runtime/EntityReference.h"

namespace vl::cutscene
{
	const ActorDefinition& ActorDefinition::GetSpeakerDefinition() noexcept
	{
		static const ActorDefinition speaker(u"Speaker");
		return speaker;
	}

	// The counted references are released here, where EntityReference is complete.
	CutsceneRuntime::~CutsceneRuntime() = default;

	ecs::EntityReference* CutsceneRuntime::GetActor(const ActorDefinition& actor) const noexcept
	{
		if (actor.IsSpeaker())
			return m_pSpeaker.Get();
		const sys::SharedPtr<ecs::EntityReference>* entity = m_mActors.Find(&actor);
		return entity ? entity->Get() : nullptr;
	}

	sys::WStringView CutsceneRuntime::GetInstanceKey() const noexcept
	{
		const sys::WStringView key = m_unit.GetKey();
		return key.IsEmpty() ? TEMPORARY_KEY : key;
	}

	void CutsceneRuntime::SetSpeaker(sys::SharedPtr<ecs::EntityReference> speaker) noexcept { m_pSpeaker = std::move(speaker); }

	void CutsceneRuntime::SetActor(const ActorDefinition& actor, sys::SharedPtr<ecs::EntityReference> entity)
	{
		m_mActors.Set(&actor, std::move(entity));
	}
}
