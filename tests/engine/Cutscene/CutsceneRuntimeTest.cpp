// What the script side reads of a running cutscene: its actors, its speaker,
// its instance key and the indices of its two triggers.

#include "engine/Cutscene/CutsceneRuntime.h"
#include "engine/Cutscene/CutsceneTriggers.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Event/Integration/BuiltinTriggers.h"

#include <gtest/gtest.h>

namespace vl::cutscene
{
	TEST(CutsceneRuntimeTest, ActorsAndSpeaker)
	{
		CutsceneRuntime runtime;
		const ActorDefinition guard(u"Guard");
		const ActorDefinition never(u"Never");
		const ActorDefinition& speakerDefinition = ActorDefinition::GetSpeakerDefinition();
		const sys::SharedPtr<ecs::EntityReference> speaker(new ecs::EntityReference(1, nullptr));
		const sys::SharedPtr<ecs::EntityReference> first(new ecs::EntityReference(2, nullptr));
		const sys::SharedPtr<ecs::EntityReference> second(new ecs::EntityReference(3, nullptr));
		const sys::SharedPtr<ecs::EntityReference> listed(new ecs::EntityReference(4, nullptr));

		EXPECT_EQ(runtime.GetSpeaker(), nullptr);
		EXPECT_EQ(runtime.GetActor(speakerDefinition), nullptr);
		runtime.SetSpeaker(speaker);
		runtime.SetActor(guard, first);
		// The speaker's definition in the actor list does not hide the speaker.
		runtime.SetActor(speakerDefinition, listed);
		EXPECT_EQ(runtime.GetActor(speakerDefinition), speaker.Get());
		EXPECT_EQ(runtime.GetActor(guard), first.Get());
		runtime.SetActor(guard, second);
		EXPECT_EQ(runtime.GetActor(guard), second.Get());
		EXPECT_EQ(runtime.GetActor(never), nullptr);
		// Another definition of the same name is another actor.
		const ActorDefinition otherGuard(u"Guard");
		EXPECT_EQ(runtime.GetActor(otherGuard), nullptr);
	}

	TEST(CutsceneRuntimeTest, UnitWithoutKeyIsTemporary)
	{
		const CutsceneRuntime runtime;
		EXPECT_EQ(runtime.GetInstanceKey(), sys::WStringView(u"TEMPORARY"));
	}

	TEST(CutsceneRuntimeTest, TriggerIndicesCountApartFromOtherOwners)
	{
		const std::uint8_t staticTypes = event::TriggerBase<event::StaticTriggerType>::GetNumTriggerTypes();
		const std::uint8_t entityTypes = event::TriggerBase<ecs::EntityReference>::GetNumTriggerTypes();
		const std::uint8_t next = impl::CutsceneStartTrigger::Base::GetNumTriggerTypes();
		// Whichever is used first takes the counter's value, the other the next.
		EXPECT_EQ(impl::CutsceneStartTrigger::GetTriggerType(), next);
		EXPECT_EQ(impl::CutsceneInitTrigger::GetTriggerType(), next + 1);
		EXPECT_EQ(impl::CutsceneStartTrigger::GetTriggerType(), next);
		EXPECT_EQ(event::TriggerBase<event::StaticTriggerType>::GetNumTriggerTypes(), staticTypes);
		EXPECT_EQ(event::TriggerBase<ecs::EntityReference>::GetNumTriggerTypes(), entityTypes);
	}
}
