#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Runtime/ComponentAction.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/MessageManager.h"
#include "engine/Entity/Runtime/ParentData.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Health;
using vl::test::ecs::Sprite;

namespace
{
	// A manager on its own message manager whose default context records
	// every entity message as "Kind:uid" (":payload" where there is one).
	class ManagerWorld
	{
	public:
		MessageManager messages;
		EntityManager manager{messages};
		std::vector<std::string> journal;

		ManagerWorld()
		{
			manager.GetState().SetComponentPoolGroup();
			manager.SetComponentPoolGroup();
			MessageRegistrationContext registration = messages.BeginRegisterDefault();
			Listen<PreCreateEntityAction>(registration, "PreCreate");
			Listen<CreateEntityAction>(registration, "Create");
			Listen<PostCreateEntityAction>(registration, "PostCreate");
			Listen<InitializedEntityAction>(registration, "Initialized");
			Listen<EnableEntityAction>(registration, "Enable");
			Listen<DisableEntityAction>(registration, "Disable");
			Listen<RequestRemoveEntityAction>(registration, "RequestRemove");
			Listen<PreRemoveEntityAction>(registration, "PreRemove");
			Listen<BeginRemoveEntityAction>(registration, "BeginRemove");
			Listen<RemoveEntityAction>(registration, "Remove");
			Listen<PostRemoveEntityAction>(registration, "PostRemove");
			for (std::uint8_t type = 0; type < 3; ++type)
			{
				ListenComponent<AttachComponentAction>(registration, type, "Attach");
				ListenComponent<DetachComponentAction>(registration, type, "Detach");
				ListenComponent<EnableComponentAction>(registration, type, "EnableComponent");
				ListenComponent<DisableComponentAction>(registration, type, "DisableComponent");
			}
		}

		// A started run-time entity, published by an update (journal cleared).
		Entity& Spawn(int uid, int parent = EntityHandle::INVALID_UID)
		{
			Entity& entity = manager.CreateEntity(u"E", uid, nullptr, 0);
			manager.PostCreateEntity(entity);
			manager.UpdateRuntimeState();
			Entity& published = *manager.GetEntityByUID(uid);
			if (parent != EntityHandle::INVALID_UID)
				Record(parent).AddChild(manager.GetHandle(published));
			journal.clear();
			return *manager.GetEntityByUID(uid);
		}

		// A direct, silent entity (journal cleared).
		Entity& Direct(int uid)
		{
			manager.CreateEntityDirect(u"D", uid, nullptr, {}, false, true);
			journal.clear();
			return *manager.GetEntityByUID(uid);
		}

		ParentData& Record(int uid)
		{
			Entity& entity = *manager.GetEntityByUID(uid);
			return entity.GetPool().GetData<ParentData>(entity);
		}

		bool InAllEntities(int uid) const
		{
			for (const Entity& entity : manager.AllEntities())
				if (entity.GetUID() == uid)
					return true;
			return false;
		}

	private:
		struct Label
		{
			std::vector<std::string>* journal;
			std::string name;
		};

		template <class Tag>
		void Listen(MessageRegistrationContext& registration, const char* name)
		{
			Label* label = &m_labels.emplace_back(Label{&journal, name});
			using Message = EntityAction<Tag>;
			if constexpr (std::is_same_v<typename Message::Callback, core::Action<const Entity&>>)
				registration.Register<Message>(
					[label](const Entity& entity) { label->journal->push_back(label->name + ":" + std::to_string(entity.GetUID())); });
			else
				registration.RegisterTyped<Message>(
					[label](const Entity& entity, auto payload)
					{ label->journal->push_back(label->name + ":" + std::to_string(entity.GetUID()) + ":" + std::to_string(int(payload))); });
		}

		template <class Tag>
		void ListenComponent(MessageRegistrationContext& registration, std::uint8_t type, const char* name)
		{
			Label* label = &m_labels.emplace_back(Label{&journal, name});
			registration.RegisterComponent<ComponentAction<Tag>>(type,
				[label](const Entity& entity, const BaseComponent& component)
				{
					label->journal->push_back(
						label->name + ":" + std::to_string(entity.GetUID()) + ":" + std::to_string(component.GetDynamicType()));
				});
		}

		std::deque<Label> m_labels;
	};

	using Journal = std::vector<std::string>;
	// Read after the suite registered its types.
	std::string healthId() { return std::to_string(Health::GetStaticType()); }
}

TEST(EntityManagerTest, ARunTimeCreationIsFoundAtOnceAndPublishedAtTheNextUpdate)
{
	ManagerWorld w;
	auto& cache = w.manager.GetCache<Health>();
	const int uid = w.manager.CreateNextTempUID();
	Entity& entity = w.manager.CreateEntity(u"Spawned", uid, nullptr, 7);
	w.manager.AttachComponent(entity, Health::GetStaticType());
	EXPECT_EQ(w.manager.GetEntityByUID(uid), &entity);
	EXPECT_TRUE(w.manager.IsContained(entity));
	EXPECT_FALSE(w.InAllEntities(uid));
	EXPECT_EQ(w.manager.NewEntities().Size(), 1u);
	EXPECT_EQ(cache.Size(), 0u);
	w.manager.PostCreateEntity(entity);
	EXPECT_EQ(w.journal, (Journal{"PreCreate:-1:7", "Attach:-1:" + healthId(), "Create:-1", "PostCreate:-1"}));

	w.journal.clear();
	EXPECT_TRUE(w.manager.UpdateRuntimeState());
	EXPECT_EQ(w.journal, (Journal{"Initialized:-1"}));
	EXPECT_TRUE(w.InAllEntities(uid));
	EXPECT_TRUE(w.manager.NewEntities().IsEmpty());
	ASSERT_EQ(cache.Size(), 1u);
	EXPECT_EQ(cache.GetUID(0), uid);
	Entity& published = *w.manager.GetEntityByUID(uid);
	EXPECT_TRUE(published.IsStarted());
	EXPECT_TRUE(published.IsComponentActive(Health::GetStaticType()));
	EXPECT_EQ(cache.Get<Health>(0), published.GetComponent(Health::GetStaticType()));
	EXPECT_EQ(w.Record(uid).GetSelfHandle().Get(), &published);
	EXPECT_FALSE(w.manager.UpdateRuntimeState());
}

TEST(EntityManagerTest, PostCreateSendsCreateForTheEntityAndItsCompositesBeforeAnyPostCreate)
{
	ManagerWorld w;
	Entity& root = w.manager.CreateEntity(u"Root", -1, nullptr, 0);
	w.manager.CreateEntity(u"A", -2, nullptr, 0);
	w.manager.CreateEntity(u"B", -3, nullptr, 0);
	w.Record(-1).AddComposite(w.manager.GetHandleByUID(-2));
	w.Record(-1).AddComposite(w.manager.GetHandleByUID(-3));

	// The first create handler spawns enough entities to move every pending
	// record; a later handler must still get the live record.
	struct Spawner
	{
		EntityManager* manager;
		bool done = false;
		std::vector<bool> live = {};
		void Spawn(const Entity&)
		{
			if (done)
				return;
			done = true;
			for (int uid = -10; uid > -80; --uid)
				manager->CreateEntity(u"Extra", uid, nullptr, 0);
		}
		void Check(const Entity& entity) { live.push_back(manager->GetEntityByUID(entity.GetUID()) == &entity); }
	} spawner{&w.manager};
	MessageRegistrationContext registration(w.messages.AddContext());
	registration.Register<EntityAction<CreateEntityAction>>(core::bind<&Spawner::Spawn>(&spawner));
	registration.Register<EntityAction<CreateEntityAction>>(core::bind<&Spawner::Check>(&spawner));
	registration.Register<EntityAction<PostCreateEntityAction>>(core::bind<&Spawner::Check>(&spawner));

	w.journal.clear();
	w.manager.PostCreateEntity(root);
	Journal starts;
	for (const std::string& line : w.journal)
		if (line.rfind("Create:", 0) == 0 || line.rfind("PostCreate:", 0) == 0)
			starts.push_back(line);
	EXPECT_EQ(starts, (Journal{"Create:-1", "Create:-2", "Create:-3", "PostCreate:-1", "PostCreate:-2", "PostCreate:-3"}));
	EXPECT_EQ(spawner.live, std::vector<bool>(6, true));
}

TEST(EntityManagerTest, RemovingAParentRemovesItsChildrenInOrder)
{
	ManagerWorld w;
	w.Spawn(1);
	w.Spawn(2, 1);
	w.Spawn(3, 1);
	w.manager.RemoveEntity(*w.manager.GetEntityByUID(1));
	EXPECT_EQ(w.journal, (Journal{"RequestRemove:1:0", "RequestRemove:2:0", "RequestRemove:3:0"}));
	EXPECT_TRUE(w.manager.GetEntityByUID(2)->IsPendingRemoval());

	w.journal.clear();
	EXPECT_TRUE(w.manager.UpdateRuntimeState());
	EXPECT_EQ(w.journal, (Journal{"PreRemove:1:0", "PreRemove:2:0", "PreRemove:3:0", "BeginRemove:1:0", "BeginRemove:2:0",
							 "BeginRemove:3:0", "Remove:1:0", "PostRemove:1", "Remove:2:0", "PostRemove:2", "Remove:3:0",
							 "PostRemove:3"}));
	EXPECT_TRUE(w.manager.AllEntities().IsEmpty());
	EXPECT_EQ(w.manager.GetEntityByUID(2), nullptr);
}

TEST(EntityManagerTest, RemovalRequestsFollowTheEntitysState)
{
	// A descendant already pending removal gets no second request.
	{
		ManagerWorld w;
		w.Spawn(1);
		w.Spawn(2, 1);
		w.manager.RemoveEntity(*w.manager.GetEntityByUID(2));
		w.manager.RemoveEntity(*w.manager.GetEntityByUID(1));
		EXPECT_EQ(w.journal, (Journal{"RequestRemove:2:0", "RequestRemove:1:0"}));
		w.manager.UpdateRuntimeState();
		EXPECT_TRUE(w.manager.AllEntities().IsEmpty());
	}
	// A pooled entity is marked and told, but not queued.
	{
		ManagerWorld w;
		Entity& pooled = w.Spawn(1);
		pooled.MarkPooled();
		w.manager.RemoveEntity(pooled);
		EXPECT_EQ(w.journal, (Journal{"RequestRemove:1:0"}));
		EXPECT_TRUE(w.manager.GetEntityByUID(1)->IsPendingRemoval());
		EXPECT_FALSE(w.manager.UpdateRuntimeState());
		EXPECT_NE(w.manager.GetEntityByUID(1), nullptr);
	}
	// An entity that never started gets no request.
	{
		ManagerWorld w;
		w.Direct(1);
		w.manager.RemoveEntity(*w.manager.GetEntityByUID(1));
		EXPECT_TRUE(w.journal.empty());
	}
}

TEST(EntityManagerTest, RemoveEntityDirectWithoutItsFlagSendsOnlyPostRemove)
{
	ManagerWorld w;
	w.Spawn(1);
	w.Spawn(2, 1);
	w.manager.RemoveEntityDirect(*w.manager.GetEntityByUID(1), false);
	EXPECT_EQ(w.journal, (Journal{"PostRemove:1", "PostRemove:2"}));
	EXPECT_TRUE(w.manager.AllEntities().IsEmpty());
}

TEST(EntityManagerTest, RemovesAnEntityWithoutReference)
{
	ManagerWorld w;
	Entity& source = w.Direct(1);
	w.manager.InsertEntityDirect(source, 5, true);
	ASSERT_EQ(w.manager.GetEntityByUID(5)->TryGetReference(), nullptr);
	w.manager.RemoveEntityDirect(*w.manager.GetEntityByUID(5), true);
	EXPECT_EQ(w.manager.GetEntityByUID(5), nullptr);
	EXPECT_EQ(w.manager.AllEntities().Size(), 1u);
}

TEST(EntityManagerTest, OppositeActivationsBeforeAnUpdateCancel)
{
	ManagerWorld w;
	Entity& entity = w.Spawn(1);
	w.manager.ActivateEntity(entity, false);
	w.manager.ActivateEntity(*w.manager.GetEntityByUID(1), true);
	EXPECT_FALSE(w.manager.GetEntityByUID(1)->IsPendingActivation());
	EXPECT_FALSE(w.manager.UpdateRuntimeState());
	EXPECT_TRUE(w.journal.empty());

	w.manager.ActivateEntity(*w.manager.GetEntityByUID(1), false);
	EXPECT_TRUE(w.manager.UpdateRuntimeState());
	EXPECT_EQ(w.journal, (Journal{"Disable:1"}));
	w.journal.clear();
	w.manager.ActivateEntity(*w.manager.GetEntityByUID(1), true);
	EXPECT_TRUE(w.manager.GetEntityByUID(1)->IsPendingActivation());
	w.manager.UpdateRuntimeState();
	EXPECT_EQ(w.journal, (Journal{"Enable:1"}));
	EXPECT_FALSE(w.manager.GetEntityByUID(1)->IsPendingActivation());
}

TEST(EntityManagerTest, ComponentActivationOnAnInactiveEntityChangesOnlyTheMask)
{
	ManagerWorld w;
	Entity& entity = w.Spawn(1);
	w.manager.AttachComponent(entity, Health::GetStaticType());
	// Only component work was pending.
	EXPECT_FALSE(w.manager.UpdateRuntimeState());
	w.manager.ActivateEntity(*w.manager.GetEntityByUID(1), false);
	w.manager.UpdateRuntimeState();
	w.journal.clear();

	Entity& inactive = *w.manager.GetEntityByUID(1);
	w.manager.ActivateComponent(inactive, Health::GetStaticType(), false);
	EXPECT_FALSE(inactive.IsComponentActive(Health::GetStaticType()));
	EXPECT_FALSE(w.manager.UpdateRuntimeState());
	EXPECT_TRUE(w.journal.empty());

	// On an active entity the change is announced at the update.
	w.manager.ActivateEntity(inactive, true);
	w.manager.UpdateRuntimeState();
	w.journal.clear();
	w.manager.ActivateComponent(*w.manager.GetEntityByUID(1), Health::GetStaticType(), true);
	EXPECT_FALSE(w.manager.UpdateRuntimeState());
	EXPECT_EQ(w.journal, (Journal{"EnableComponent:1:" + healthId()}));
}

TEST(EntityManagerTest, ComponentsAttachedAndDetachedInOneFrameNeverArrive)
{
	ManagerWorld w;
	w.Spawn(1);
	auto& cache = w.manager.GetCache<Health>();
	Entity& entity = *w.manager.GetEntityByUID(1);
	w.manager.AttachComponent(entity, Health::GetStaticType());
	EXPECT_TRUE(entity.HasComponent(Health::GetStaticType()));
	w.manager.DetachComponent(entity, Health::GetStaticType());
	w.manager.UpdateRuntimeState();
	EXPECT_EQ(cache.Size(), 0u);
	EXPECT_FALSE(w.manager.GetEntityByUID(1)->HasComponent(Health::GetStaticType()));
	// A later publication of components does not bring it back.
	w.manager.AttachComponent(*w.manager.GetEntityByUID(1), Sprite::GetStaticType());
	w.manager.UpdateRuntimeState();
	EXPECT_FALSE(w.manager.GetEntityByUID(1)->HasComponent(Health::GetStaticType()));
	EXPECT_EQ(w.journal, (Journal{"Attach:1:" + healthId(), "Detach:1:" + healthId(), "Attach:1:" + std::to_string(Sprite::GetStaticType())}));
}

TEST(EntityManagerTest, ClearAnnouncesEveryEntity)
{
	ManagerWorld w;
	w.Spawn(1);
	w.Spawn(2);
	w.manager.CreateEntity(u"Pending", -1, nullptr, 0);
	w.journal.clear();
	w.manager.Clear();
	EXPECT_EQ(w.journal, (Journal{"Remove:1:1", "Remove:2:1", "PostRemove:1", "PostRemove:2"}));
	EXPECT_TRUE(w.manager.AllEntities().IsEmpty());
	EXPECT_TRUE(w.manager.NewEntities().IsEmpty());
	EXPECT_FALSE(w.manager.UpdateRuntimeState());
}

TEST(EntityManagerTest, RecordsAppendedDuringARemovalDoNotBringRemovedEntitiesBack)
{
	ManagerWorld w;
	w.Spawn(1);
	w.Spawn(2);
	w.Spawn(3);
	// A remove handler creates entities directly, which moves the storage.
	struct Creator
	{
		EntityManager* manager;
		bool done = false;
		// On the second removal of the batch, after the first left the map.
		void OnRemove(const Entity& entity, bool)
		{
			if (done || entity.GetUID() != 2)
				return;
			done = true;
			for (int uid = 10; uid < 20; ++uid)
				manager->CreateEntityDirect(u"Late", uid, nullptr, {}, false, true);
		}
	} creator{&w.manager};
	MessageRegistrationContext registration(w.messages.AddContext());
	registration.RegisterTyped<EntityAction<RemoveEntityAction>>(core::bind<&Creator::OnRemove>(&creator));

	w.manager.RemoveEntity(*w.manager.GetEntityByUID(1));
	w.manager.RemoveEntity(*w.manager.GetEntityByUID(2));
	w.manager.UpdateRuntimeState();
	EXPECT_EQ(w.manager.GetEntityByUID(1), nullptr);
	EXPECT_EQ(w.manager.GetEntityByUID(2), nullptr);
	ASSERT_EQ(w.manager.AllEntities().Size(), 11u);
	for (const Entity& entity : w.manager.AllEntities())
		EXPECT_EQ(w.manager.GetEntityByUID(entity.GetUID()), &entity);
}
