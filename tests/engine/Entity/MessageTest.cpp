#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Runtime/ComponentAction.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/MessageManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Health;
using vl::test::ecs::HierarchyFixture;
using vl::test::ecs::Position;

namespace
{
	// Collects "name:uid" (and ":payload" where given) for every call.
	struct Journal
	{
		std::vector<std::string> calls;
	};

	// A handler object: its name and the journal it writes to.
	struct Listener
	{
		std::string name;
		Journal* journal;

		void OnEntity(const Entity& entity) { journal->calls.push_back(name + ":" + std::to_string(entity.GetUID())); }
		void OnRemove(const Entity& entity, bool ending)
		{
			journal->calls.push_back(name + ":" + std::to_string(entity.GetUID()) + ":" + (ending ? "1" : "0"));
		}
		void OnComponent(const Entity& entity, const BaseComponent& component)
		{
			journal->calls.push_back(name + ":" + std::to_string(entity.GetUID()) + ":" + std::to_string(component.GetDynamicType()));
		}

		core::Action<const Entity&> Plain() { return core::bind<&Listener::OnEntity>(this); }
		core::Action<const vl::ecs::Entity&, bool> Remove() { return core::bind<&Listener::OnRemove>(this); }
		ComponentHandler Component() { return core::bind<&Listener::OnComponent>(this); }
	};

	using Create = EntityAction<CreateEntityAction>;
	using RequestRemove = EntityAction<RequestRemoveEntityAction>;
}

TEST(MessageTest, DeliversToTheDefaultContextFirstThenInRegistrationOrder)
{
	HierarchyFixture f;
	const Entity& entity = f.Add(4);
	Journal journal;
	Listener first{"first", &journal};
	Listener second{"second", &journal};
	Listener added{"added", &journal};
	Listener generic{"generic", &journal};

	MessageManager messages;
	MessageRegistrationContext system(messages.AddContext());
	system.Register<Create>(added.Plain());
	system.RegisterTyped<RequestRemove>(added.Remove());
	MessageRegistrationContext defaults = messages.BeginRegisterDefault();
	defaults.Register<Create>(first.Plain());
	defaults.Register<Create>(second.Plain());
	defaults.Register<Create>(second.Plain());
	defaults.Register<RequestRemove>(generic.Plain());

	Create::Send(messages, entity);
	RequestRemove::Send(messages, entity, true);
	EXPECT_EQ(journal.calls,
		(std::vector<std::string>{"first:4", "second:4", "second:4", "added:4", "generic:4", "added:4:1"}));

	// One context alone.
	journal.calls.clear();
	Create::Send(*messages.GetContexts()[0], entity);
	EXPECT_EQ(journal.calls, (std::vector<std::string>{"added:4"}));

	// A kind nobody registered is delivered to nobody.
	journal.calls.clear();
	EntityAction<LoadEntityActiveStateChanged>::Send(messages, entity);
	EXPECT_TRUE(journal.calls.empty());
}

TEST(MessageTest, TablesGrowToTheHighestIndexRegistered)
{
	MessageExecutionContext context;
	MessageRegistrationContext registration(context);
	EXPECT_TRUE(context.GetEntityActions(5).IsEmpty());
	EXPECT_EQ(context.GetNumEntityTypes(), 0);

	Journal journal;
	Listener listener{"l", &journal};
	// Five other kinds take their ids first, so the registered kind's id is 5 or above.
	struct Tag0 : EntityActionPayload<> {};
	struct Tag1 : EntityActionPayload<> {};
	struct Tag2 : EntityActionPayload<> {};
	struct Tag3 : EntityActionPayload<> {};
	struct Tag4 : EntityActionPayload<> {};
	struct Type5Tag : EntityActionPayload<> {};
	EntityAction<Tag0>::EnsureStaticType();
	EntityAction<Tag1>::EnsureStaticType();
	EntityAction<Tag2>::EnsureStaticType();
	EntityAction<Tag3>::EnsureStaticType();
	EntityAction<Tag4>::EnsureStaticType();
	EXPECT_GE(EntityAction<Type5Tag>::GetStaticType(), 5);
	registration.Register<EntityAction<Type5Tag>>(listener.Plain());
	const std::uint8_t type = EntityAction<Type5Tag>::GetStaticType();
	EXPECT_EQ(context.GetNumEntityTypes(), type + 1);
	for (std::uint8_t lower = 0; lower < type; ++lower)
		EXPECT_TRUE(context.GetEntityActions(lower).IsEmpty());
	EXPECT_EQ(context.GetEntityActions(type).Size(), 1);

	registration.RegisterComponent<ComponentAction<DisableComponentAction>>(3, listener.Component());
	const std::uint8_t message = ComponentAction<DisableComponentAction>::GetStaticType();
	EXPECT_EQ(context.GetNumComponentTypes(), 4);
	for (std::uint8_t component = 0; component < 3; ++component)
		EXPECT_EQ(context.GetNumComponentMessageTypes(component), 0);
	EXPECT_EQ(context.GetNumComponentMessageTypes(3), message + 1);
	for (std::uint8_t lower = 0; lower < message; ++lower)
		EXPECT_TRUE(context.GetComponentActions(lower, 3).IsEmpty());
	EXPECT_EQ(context.GetComponentActions(message, 3).Size(), 1);
	EXPECT_TRUE(context.GetComponentActions(message, 9).IsEmpty());
}

TEST(MessageTest, ComponentMessagesReachOnlyTheirTypesHandlers)
{
	HierarchyFixture f;
	Entity& entity = f.Add(2);
	const BaseComponent& health = entity.AttachComponent(Health::GetStaticType());
	Journal journal;
	Listener healthListener{"health", &journal};
	Listener positionListener{"position", &journal};
	MessageManager messages;
	MessageRegistrationContext registration = messages.BeginRegisterDefault();
	registration.RegisterComponent<ComponentAction<AttachComponentAction>, Health>(healthListener.Component());
	registration.RegisterComponent<ComponentAction<AttachComponentAction>, Position>(positionListener.Component());
	registration.RegisterComponent<ComponentAction<DetachComponentAction>, Health>(positionListener.Component());

	ComponentAction<AttachComponentAction>::Send(messages, entity, health);
	EXPECT_EQ(journal.calls, (std::vector<std::string>{"health:2:" + std::to_string(Health::GetStaticType())}));

	EXPECT_NE(ComponentAction<EnableComponentAction>::GetStaticType(), ComponentAction<DisableComponentAction>::GetStaticType());
	EXPECT_EQ(ComponentAction<EnableComponentAction>::GetStaticType(), ComponentAction<EnableComponentAction>::GetStaticType());
}

TEST(MessageTest, VolatileDeliveryHandsEachHandlerTheCurrentRecord)
{
	HierarchyFixture f;
	f.Add(1);
	EntityReference reference(1, nullptr);
	reference.SetOwnedObject(&f.Get(1));

	std::vector<const Entity*> seen;
	struct Mover
	{
		HierarchyFixture* fixture;
		EntityReference* reference;
		std::vector<const Entity*>* seen;
		void OnCreate(const Entity& entity)
		{
			seen->push_back(&entity);
			// Growing the pool moves every record; the reference follows it.
			for (int uid = 10; uid < 20; ++uid)
				fixture->Add(uid);
			reference->SetOwnedObject(&fixture->Get(1));
		}
		void Record(const Entity& entity) { seen->push_back(&entity); }
	} mover{&f, &reference, &seen};

	MessageManager messages;
	MessageRegistrationContext registration = messages.BeginRegisterDefault();
	registration.Register<Create>(core::bind<&Mover::OnCreate>(&mover));
	registration.Register<Create>(core::bind<&Mover::Record>(&mover));
	Create::SendVolatile(messages, reference);
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_NE(seen[0], seen[1]);
	EXPECT_EQ(seen[1], &f.Get(1));
}

TEST(MessageTest, RemovingAContextKeepsTheOthersInOrder)
{
	HierarchyFixture f;
	const Entity& entity = f.Add(1);
	Journal journal;
	Listener a{"a", &journal};
	Listener b{"b", &journal};
	Listener c{"c", &journal};
	MessageManager messages;
	MessageExecutionContext& first = messages.AddContext();
	MessageExecutionContext& middle = messages.AddContext();
	MessageExecutionContext& last = messages.AddContext();
	MessageRegistrationContext(first).Register<Create>(a.Plain());
	MessageRegistrationContext(middle).Register<Create>(b.Plain());
	MessageRegistrationContext(last).Register<Create>(c.Plain());

	MessageExecutionContext stranger;
	messages.RemoveContext(stranger);
	EXPECT_EQ(messages.GetContexts().Size(), 3);
	messages.RemoveContext(middle);
	ASSERT_EQ(messages.GetContexts().Size(), 2);
	EXPECT_EQ(messages.GetContexts()[0].Get(), &first);
	EXPECT_EQ(messages.GetContexts()[1].Get(), &last);
	Create::Send(messages, entity);
	EXPECT_EQ(journal.calls, (std::vector<std::string>{"a:1", "c:1"}));

	std::vector<const MessageExecutionContext*> order;
	for (const MessageExecutionContext* context : messages.QueryContexts())
		order.push_back(context);
	ASSERT_EQ(order.size(), 3u);
	EXPECT_EQ(order[1], &first);
	EXPECT_EQ(order[2], &last);
}

TEST(MessageTest, AHandlerRegisteredDuringADeliveryIsNotCalledByIt)
{
	HierarchyFixture f;
	const Entity& entity = f.Add(1);
	Journal journal;
	struct Registrar
	{
		MessageExecutionContext* context;
		Journal* journal;
		Listener* late;
		void OnCreate(const Entity&)
		{
			journal->calls.push_back("registrar");
			// Enough handlers that the list must grow while it is being walked.
			for (int i = 0; i < 8; ++i)
				MessageRegistrationContext(*context).Register<Create>(late->Plain());
		}
	};
	MessageExecutionContext context;
	Listener late{"late", &journal};
	Registrar registrar{&context, &journal, &late};
	MessageRegistrationContext(context).Register<Create>(core::bind<&Registrar::OnCreate>(&registrar));

	Create::Send(context, entity);
	EXPECT_EQ(journal.calls, (std::vector<std::string>{"registrar"}));
}
