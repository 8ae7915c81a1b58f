#pragma once
// A running cutscene as the script side reaches it: the entity playing the
// speaker, the entities bound to the other actors (in the order the actors
// were first set) and the integration unit holding the script object of the
// cutscene's embedded script class. Playing the cutscene's nodes joins it
// with the cutscene runtime.

#include "engine/Event/Binding/IntegrationUnit.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/SmallMap.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::ecs
{
	class EntityReference;
}

namespace vl::cutscene
{
	// One actor of a cutscene. The speaker is one definition shared by every cutscene.
	class ActorDefinition
	{
	public:
		explicit ActorDefinition(std::u16string name) : m_strName(std::move(name)) {}
		ActorDefinition(const ActorDefinition&) = delete;
		ActorDefinition& operator=(const ActorDefinition&) = delete;

		static const ActorDefinition& GetSpeakerDefinition() noexcept;
		bool IsSpeaker() const noexcept { return this == &GetSpeakerDefinition(); }
		sys::WStringView GetName() const noexcept { return m_strName; }

	private:
		std::u16string m_strName;
	};

	class CutsceneRuntime
	{
	public:
		// Shown for a cutscene whose unit was started without an instance key.
		static constexpr sys::WStringView TEMPORARY_KEY = u"TEMPORARY";

		CutsceneRuntime() = default;
		CutsceneRuntime(const CutsceneRuntime&) = delete;
		CutsceneRuntime& operator=(const CutsceneRuntime&) = delete;
		~CutsceneRuntime();

		// The speaker for the speaker's definition (even when an actor entry
		// names that definition too); otherwise the entity bound to that very
		// definition, null when none is.
		ecs::EntityReference* GetActor(const ActorDefinition& actor) const noexcept;
		// May be null.
		ecs::EntityReference* GetSpeaker() const noexcept { return m_pSpeaker.Get(); }
		// The unit's key, "TEMPORARY" when it has none.
		sys::WStringView GetInstanceKey() const noexcept;

		void SetSpeaker(sys::SharedPtr<ecs::EntityReference> speaker) noexcept;
		// Setting an actor again replaces its entity and keeps its place.
		void SetActor(const ActorDefinition& actor, sys::SharedPtr<ecs::EntityReference> entity);

		event::IntegrationUnit& GetUnit() noexcept { return m_unit; }
		const event::IntegrationUnit& GetUnit() const noexcept { return m_unit; }

	private:
		sys::SharedPtr<ecs::EntityReference> m_pSpeaker;
		sys::SmallMap<const ActorDefinition*, sys::SharedPtr<ecs::EntityReference>, std::uint8_t> m_mActors;
		event::IntegrationUnit m_unit;
	};
}
