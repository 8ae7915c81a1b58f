#include "tests/engine/Entity/CompositeTestSupport.h"
#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Core/Object.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/MessageManager.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::compositeJournal;
using vl::test::ecs::Gadget;
using vl::test::ecs::GadgetDeclaration;
using vl::test::ecs::HierarchyFixture;

namespace
{
	using Journal = std::vector<std::string>;

	CompositeData& compositesOf(Entity& entity)
	{
		return entity.GetPool().GetData<CompositeData>(entity);
	}

	// An owner entity (UID 1) and a gadget bound to it.
	struct Bound
	{
		HierarchyFixture f;
		sys::SharedPtr<Gadget> gadget = Gadget::Make(u"G");
		Bound()
		{
			f.Add(1);
			gadget->SetUID(5);
			gadget->Init(f.Handle(1), game::SceneContext(), 255);
			compositeJournal().clear();
		}
	};
}

TEST(CompositeTest, LifecycleStepsGuardTheirHooks)
{
	struct Case
	{
		const char* name;
		std::function<void(Bound&)> act;
		Journal expected;
		bool started;
	};
	const Case cases[] = {
		{"starting twice starts once", [](Bound& b) { b.gadget->TryStart(); b.gadget->TryStart(); }, {"G:Start"}, true},
		{"started again after BeginRemove",
			[](Bound& b)
			{
				b.gadget->TryStart();
				b.gadget->BeginRemove();
				b.gadget->TryStart();
			},
			{"G:Start", "G:BeginRemove", "G:Start"}, true},
		{"a removal request before the start", [](Bound& b) { b.gadget->RequestRemove(); }, {}, false},
		{"running while self-disabled",
			[](Bound& b)
			{
				b.gadget->TryStart();
				b.gadget->SetEnabled(false);
				b.gadget->Run(0.1f);
			},
			{"G:Start"}, true},
		{"enabling on an active owner starts",
			[](Bound& b)
			{
				b.gadget->SetEnabled(false);
				b.gadget->SetEnabled(true);
			},
			{"G:Start"}, true},
		{"enabling on an inactive owner only sets the flag",
			[](Bound& b)
			{
				b.f.Get(1).SetActive(false);
				b.gadget->SetEnabled(false);
				b.gadget->SetEnabled(true);
			},
			{}, false},
		{"disabling keeps it started",
			[](Bound& b)
			{
				b.gadget->TryStart();
				b.gadget->SetEnabled(false);
			},
			{"G:Start"}, true},
		{"the current value changes nothing", [](Bound& b) { b.gadget->SetEnabled(true); }, {}, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Bound bound;
		c.act(bound);
		EXPECT_EQ(compositeJournal(), c.expected);
		EXPECT_EQ(bound.gadget->IsStarted(), c.started);
	}
}

TEST(CompositeTest, ANewCompositeAndItsCopy)
{
	const sys::SharedPtr<Gadget> fresh(new Gadget());
	EXPECT_TRUE(fresh->IsSelfEnabled());
	EXPECT_FALSE(fresh->IsStarted());
	EXPECT_EQ(fresh->GetUID(), 4294967295u);
	EXPECT_EQ(fresh->TryGetReference(), nullptr);

	Bound bound;
	bound.gadget->TryStart();
	bound.gadget->SetEnabled(false);
	EXPECT_EQ(bound.gadget->GetReference().GetOwnedObject(), bound.gadget.Get());
	EXPECT_EQ(bound.gadget->GetReference().GetSubType(), 7);
	const sys::SharedPtr<BaseComposite> copy = bound.gadget->Clone();
	EXPECT_EQ(copy->NumRefs(), 1u);
	EXPECT_EQ(copy->GetUID(), 5u);
	EXPECT_FALSE(copy->IsSelfEnabled());
	EXPECT_TRUE(copy->IsStarted());
	EXPECT_EQ(copy->GetOwnerUID(), 1);
	EXPECT_EQ(copy->GetName(), sys::WStringView(u"G"));
	EXPECT_EQ(&copy->GetReference(), &bound.gadget->GetReference());

	// After its end the reference names no composite, and is no valid object.
	const CompositeReference& reference = bound.gadget->GetReference();
	bound.gadget->End();
	EXPECT_EQ(reference.GetOwnedObject(), nullptr);
	core::Object object = core::ObjectHelper<CompositeReference>::MakeObject(const_cast<CompositeReference*>(&reference));
	EXPECT_FALSE(object.IsValid());
}

TEST(CompositeDataTest, AddsAndRemovesComposites)
{
	HierarchyFixture f;
	CompositeData& data = compositesOf(f.Add(1));
	EXPECT_TRUE(data.IsFirstComposite(9));
	BaseComposite& added = data.AddComposite(Gadget::Make(u"Alpha"));
	EXPECT_NE(added.GetUID(), BaseComposite::INVALID_UID);
	EXPECT_EQ(data.GetComposites()[0].first, added.GetUID());

	sys::SharedPtr<Gadget> started = Gadget::Make(u"Started");
	started->SetUID(2);
	data.AddComposite(started);
	started->Init(f.Handle(1), game::SceneContext(), 255);
	started->TryStart();
	EXPECT_TRUE(data.IsLastComposite(2));
	EXPECT_FALSE(data.IsLastComposite(77));
	EXPECT_EQ(data.MoveCompositeOrder(2, 0), 1);
	EXPECT_EQ(data.MoveCompositeOrder(2, -1), 0);
	EXPECT_TRUE(data.IsFirstComposite(2));
	data.SetCompositeOrder(2, 1);
	EXPECT_TRUE(data.IsLastComposite(2));

	// Never started: released at once, without callbacks.
	compositeJournal().clear();
	data.RemoveComposite(added.GetUID());
	EXPECT_EQ(compositeJournal(), (Journal{"Alpha:Destroyed"}));

	// Started: asked at once, ended in the next run step, also when the record may not tick.
	compositeJournal().clear();
	data.SetCanTick(false);
	data.RemoveComposite(2);
	EXPECT_EQ(compositeJournal(), (Journal{"Started:RequestRemove"}));
	EXPECT_EQ(data.GetRemoveComposites().Size(), 1);
	data.RunStep(0.1f);
	EXPECT_EQ(compositeJournal(), (Journal{"Started:RequestRemove", "Started:BeginRemove", "Started:Remove", "Started:End"}));
	EXPECT_TRUE(data.GetRemoveComposites().IsEmpty());
	EXPECT_TRUE(data.GetComposites().IsEmpty());
}

TEST(CompositeDataTest, AssignmentFollowsTheSourcesIds)
{
	HierarchyFixture f;
	CompositeData& target = compositesOf(f.Add(1));
	CompositeData& source = compositesOf(f.Add(2));
	CompositeData& targetRecord = compositesOf(f.Get(1));
	(void)target;
	const auto add = [](CompositeData& data, std::uint32_t uid, const char16_t* name, int level)
	{
		sys::SharedPtr<Gadget> gadget = Gadget::Make(name);
		gadget->SetUID(uid);
		gadget->level = level;
		data.AddComposite(gadget);
	};
	add(compositesOf(f.Get(2)), 1, u"A", 10);
	add(compositesOf(f.Get(2)), 2, u"B-source", 20);
	add(targetRecord, 2, u"B", 0);
	add(targetRecord, 3, u"C", 0);
	add(targetRecord, 4, u"D", 0);
	const BaseComposite* keptB = targetRecord.GetComposite(2);

	compositeJournal().clear();
	targetRecord = compositesOf(f.Get(2));
	(void)source;
	ASSERT_EQ(targetRecord.GetComposites().Size(), 2);
	EXPECT_EQ(targetRecord.GetComposites()[0].first, 2u);
	EXPECT_EQ(targetRecord.GetComposites()[1].first, 1u);
	EXPECT_EQ(targetRecord.GetComposite(2), keptB);
	EXPECT_EQ(static_cast<const Gadget*>(keptB)->level, 20);
	EXPECT_NE(targetRecord.GetComposite(1), compositesOf(f.Get(2)).GetComposite(1));
	EXPECT_EQ(static_cast<const Gadget*>(targetRecord.GetComposite(1))->level, 10);
	EXPECT_EQ(compositeJournal(), (Journal{"D:Destroyed", "C:Destroyed"}));
}

TEST(CompositeDataTest, ARunStepWalksASnapshot)
{
	HierarchyFixture f;
	f.Add(1);
	CompositeData& data = compositesOf(f.Get(1));
	const auto add = [&data](std::uint32_t uid, const char16_t* name) -> Gadget&
	{
		sys::SharedPtr<Gadget> gadget = Gadget::Make(name);
		gadget->SetUID(uid);
		return static_cast<Gadget&>(data.AddComposite(gadget));
	};
	// The first removes itself and the second, and adds a third, while it runs.
	add(1, u"First").onRun = [&](Gadget&)
	{
		data.RemoveComposite(1);
		data.RemoveComposite(2);
		add(3, u"Third");
	};
	add(2, u"Second");
	add(4, u"Fourth");
	compositeJournal().clear();
	data.RunStep(0.1f);
	EXPECT_EQ(compositeJournal(), (Journal{"First:Run", "Fourth:Run", "Second:Destroyed", "First:Destroyed"}));
	compositeJournal().clear();
	data.RunStep(0.1f);
	EXPECT_EQ(compositeJournal(), (Journal{"Fourth:Run", "Third:Run"}));
}

TEST(CompositeDataTest, TheSystemDrivesCompositesThroughEntityMessages)
{
	MessageManager messages;
	EntityManager manager(messages);
	manager.GetState().SetComponentPoolGroup();
	manager.SetComponentPoolGroup();
	const game::SceneContext scene;
	CompositeDataSystem system(scene);
	system.SetEntityState(manager.GetState());
	MessageRegistrationContext registration = messages.BeginRegisterDefault();
	system.RegisterMessages(registration);

	Entity& entity = manager.CreateEntityDirect(u"Owner", 1, nullptr, {}, false, true);
	sys::SharedPtr<Gadget> gadget = Gadget::Make(u"G");
	compositesOf(entity).AddComposite(gadget);
	compositeJournal().clear();
	EntityAction<PreCreateEntityAction>::Send(messages, entity, 0);
	EntityAction<CreateEntityAction>::Send(messages, entity);
	EntityAction<PostCreateEntityAction>::Send(messages, entity);
	EXPECT_EQ(compositeJournal(), (Journal{"G:Init", "G:PrepareStart", "G:Start"}));
	EXPECT_EQ(&gadget->GetOwner(), &entity);

	compositeJournal().clear();
	Entity* view[] = {&entity};
	system.SetPool(manager.GetState().GetPool());
	system.Update(BaseDataSystem::EntityView(view, 1), 0.1f);
	EXPECT_EQ(compositeJournal(), (Journal{"G:Run"}));

	compositeJournal().clear();
	manager.RemoveEntityDirect(entity, true);
	EXPECT_EQ(compositeJournal(), (Journal{"G:Remove", "G:End"}));
	EXPECT_EQ(gadget->NumRefs(), 1u);
}

TEST(CompositeRegistryTest, KeepsTheFirstDeclarationOfAName)
{
	const GadgetDeclaration first(u"Widget");
	const GadgetDeclaration second(u"Widget");
	CompositeRegistry registry;
	registry.RegisterComposite(first);
	registry.RegisterComposite(second);
	EXPECT_EQ(registry.GetDeclaration(u"Widget"), &first);
	registry.UnregisterComposite(second);
	EXPECT_EQ(registry.GetDeclaration(u"Widget"), &first);
	EXPECT_NE(registry.CreateComposite(u"Widget"), nullptr);
	EXPECT_EQ(registry.CreateComposite(u"Unknown"), nullptr);
	registry.UnregisterComposite(first);
	EXPECT_EQ(registry.GetDeclaration(u"Widget"), nullptr);
}

TEST(CompositeRegistryTest, ReferencesNameTheirComposite)
{
	const CompositeReference none;
	EXPECT_EQ(none.GetEntityUID(), 2147483647);
	EXPECT_EQ(none.GetUID(), 4294967295u);
	EXPECT_EQ(none.GetSubType(), 0xFFFF);
	EXPECT_EQ(none.ToKey(), u"FFFFFFFFFFFFFFFF::2147483647|4294967295");

	game::Scene sceneRecord(u"Harbour", u"Scenes/Harbour");
	sceneRecord.SetUID(0x42);
	EntityReference* entity = new EntityReference(12, &sceneRecord);
	const sys::SharedPtr<EntityReference> holder(entity);
	{
		const CompositeReference reference(4294967295u, *entity);
		EXPECT_EQ(entity->NumRefs(), 2u);
		EXPECT_EQ(reference.GetEntityUID(), 12);
		EXPECT_EQ(reference.ToKey(), u"0000000000000042::12|4294967295");
	}
	EXPECT_EQ(entity->NumRefs(), 1u);
}
