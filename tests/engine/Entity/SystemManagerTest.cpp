// The systems of a world: type ids as factory positions, the start replay
// to the systems' own context, the order of the passes, and world views
// with their render systems.

#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/MessageContext.h"
#include "engine/Entity/Runtime/SystemManager.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/Exception.h"
#include "tests/engine/Entity/EntityTestSupport.h"
#include "tests/engine/Entity/SystemTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Alpha;
using vl::test::ecs::Gamma;
using vl::test::ecs::journalOf;
using vl::test::ecs::LabelDrawer;
using vl::test::ecs::SpriteDrawer;
using vl::test::ecs::systemJournal;

namespace
{
	// Types registered by the mend test below, silent in every pass.
	class EarlySystem final : public System<EarlySystem>
	{
	public:
		void Update(float) override {}
	};
	class LateSystem final : public System<LateSystem>
	{
	public:
		void Update(float) override {}
	};

	// A world with the entities 1, 2 and 3 (2 pending removal) and its
	// system manager, not yet started.
	class ManagedWorld
	{
	public:
		game::SceneContext context;
		World world;
		SystemManager systems;

		ManagedWorld() : systems(MakeSystems())
		{
			systems.InitSystems(world, context);
		}

		Entity& Get(int uid) { return *world.GetEntities().GetEntityByUID(uid); }

		void Start()
		{
			systems.PreStart(world, context);
			systems.PrepareStart(world);
			systems.Start(world, context);
		}

		SystemManager::EntityView Active()
		{
			m_vActive.Clear();
			for (Entity& entity : world.GetEntities().AllEntities())
				m_vActive.PushBack(&entity);
			return m_vActive;
		}

	private:
		SystemManager MakeSystems()
		{
			EntityManager& entities = world.GetEntities();
			entities.GetState().SetComponentPoolGroup();
			entities.SetComponentPoolGroup();
			for (int uid : {1, 2, 3})
				entities.GetState().AppendEntityDirect(u"E", uid);
			entities.GetEntityByUID(2)->MarkRemoved();
			systemJournal().clear();
			return SystemManager(context, entities);
		}

		sys::Vector<Entity*, std::uint32_t> m_vActive;
	};
}

TEST(SystemManagerTest, SystemTypeIdIsItsPositionInEveryScenesList)
{
	EXPECT_EQ(Gamma::GetStaticType(), 2);
	EXPECT_EQ(BaseSystem::GetNumTypes(), SystemManager::GetNumSystemTypes());
	game::SceneContext context;
	World world;
	world.GetEntities().GetState().SetComponentPoolGroup();
	const SystemManager systems(context, world.GetEntities());
	ASSERT_EQ(systems.GetSystems().Size(), SystemManager::GetNumSystemTypes());
	for (std::uint8_t type = 0; type < systems.GetSystems().Size(); ++type)
		EXPECT_EQ(systems.GetSystem(type).GetDynamicType(), type);
	EXPECT_NE(dynamic_cast<Gamma*>(&systems.GetSystem(2)), nullptr);
}

TEST(SystemManagerTest, RegistrationWhoseIdIsNotTheNextPositionIsRefused)
{
	// Early takes its id first, so Late's is one past the factory's end.
	EarlySystem::EnsureStaticType();
	try
	{
		LateSystem::Register(u"Test\\Main");
		FAIL() << "a type registered out of order was accepted";
	}
	catch (const VLRuntimeError& error)
	{
		EXPECT_NE(std::string(error.what()).find("LateSystem"), std::string::npos) << error.what();
	}
	const std::uint8_t before = SystemManager::GetNumSystemTypes();
	EarlySystem::Register(u"Test\\Main");
	LateSystem::Register(u"Test\\Main");
	EXPECT_EQ(SystemManager::GetNumSystemTypes(), before + 2);
	EXPECT_THROW(EarlySystem::Register(u"Test\\Main"), VLRuntimeError);
}

TEST(SystemManagerTest, StartReplaysEveryEntitysCreationToTheSystemsContextOnly)
{
	ManagedWorld managed;
	std::vector<int> defaultHeard;
	static std::vector<int>* s_heard = nullptr;
	s_heard = &defaultHeard;
	managed.world.GetMessages().BeginRegisterDefault().Register<EntityAction<PostCreateEntityAction>>(
		[](const Entity& entity) { s_heard->push_back(entity.GetUID()); });

	managed.Start();

	const std::vector<std::string> expected = {"Trace.PreCreate 1", "Trace.PreCreate 2", "Trace.PreCreate 3", "Trace.Create 1",
		"Trace.Create 2", "Trace.Create 3", "Trace.PostCreate 1", "Trace.PostCreate 2", "Trace.RequestRemove 2 false", "Trace.PostCreate 3",
		"Trace.Initialized 1", "Trace.Initialized 2", "Trace.Initialized 3"};
	EXPECT_EQ(journalOf("Trace."), expected);
	EXPECT_EQ(journalOf("Alpha."), (std::vector<std::string>{"Alpha.Init", "Alpha.Start"}));
	EXPECT_TRUE(defaultHeard.empty());
	EXPECT_TRUE(managed.Get(1).IsStarted());
	EXPECT_TRUE(managed.Get(2).IsPendingRemoval());
	ASSERT_NE(managed.systems.GetContext(), nullptr);

	managed.systems.End();
	EXPECT_EQ(managed.systems.GetContext(), nullptr);
	EXPECT_EQ(journalOf("Gamma.").back(), "Gamma.End");
}

TEST(SystemManagerTest, EveryPassRunsDataSystemsFirstAndPrepareUpdateNone)
{
	ManagedWorld managed;
	managed.Start();
	struct PassCase
	{
		void (SystemManager::*pass)(SystemManager::EntityView, float);
		std::vector<std::string> expected;
	};
	const PassCase cases[] = {
		{&SystemManager::PrepareUpdateSystems, {"Alpha.PrepareUpdate", "Beta.PrepareUpdate", "Gamma.PrepareUpdate"}},
		{&SystemManager::PreUpdateSystems, {"Trace.PreUpdate 3", "Alpha.PreUpdate", "Beta.PreUpdate", "Gamma.PreUpdate"}},
		{&SystemManager::UpdateSystems, {"Trace.Update 3", "Alpha.Update", "Beta.Update", "Gamma.Update"}},
		{&SystemManager::PostUpdateSystems, {"Trace.PostUpdate 3", "Alpha.PostUpdate", "Beta.PostUpdate", "Gamma.PostUpdate"}},
	};
	for (const PassCase& passCase : cases)
	{
		systemJournal().clear();
		(managed.systems.*passCase.pass)(managed.Active(), 0.1f);
		EXPECT_EQ(systemJournal(), passCase.expected);
	}

	systemJournal().clear();
	const ParentPair pairs[] = {{&managed.Get(1), nullptr}, {&managed.Get(3), &managed.Get(1)}};
	managed.systems.UpdateParents(SystemManager::ParentView(pairs, 2), true);
	managed.systems.RespawnPool(managed.Get(3), 4);
	EXPECT_EQ(systemJournal(), (std::vector<std::string>{"Trace.Parents 1>- 3>1 true", "Trace.Respawn 3 4"}));
}

TEST(SystemManagerTest, WorldViewReplaysCreationToItsRenderSystemsAndLeavesWithItsContext)
{
	ManagedWorld managed;
	managed.Start();
	const std::uint8_t contexts = managed.world.GetMessages().GetContexts().Size();

	sys::Pointer<WorldView> view = SystemManager::CreateView(managed.context, managed.world);
	ASSERT_EQ(view->GetGroups().Size(), SystemManager::GetNumRenderDataTypes());
	auto& sprites = static_cast<SpriteDrawer&>(*view->GetGroups()[SpriteDrawer::GetStaticDataType()][0]);
	auto& labels = static_cast<LabelDrawer&>(*view->GetGroups()[LabelDrawer::GetStaticDataType()][0]);
	// Pre-create, create, post-create and initialized for each of the three.
	EXPECT_EQ(sprites.messages, 12);
	EXPECT_EQ(labels.messages, 12);
	EXPECT_EQ(managed.world.GetMessages().GetContexts().Size(), contexts + 1);

	// A load that changed activity reaches the view as enable or disable.
	managed.Get(3).SetActive(false);
	EntityAction<LoadEntityActiveStateChanged>::Send(managed.world.GetMessages(), managed.Get(3));
	EXPECT_EQ(sprites.messages, 13);

	view->SetPassStage(SpriteDrawer::GetStaticDataType(), 4, nullptr);
	EXPECT_EQ(sprites.passes, std::vector<int>{4});
	EXPECT_TRUE(labels.passes.empty());
	EXPECT_EQ(BaseRenderSystem::GetPreviewCamera2D(), nullptr);

	view.Clear();
	EXPECT_EQ(managed.world.GetMessages().GetContexts().Size(), contexts);
	// Messages after the view is gone reach only the systems' context.
	systemJournal().clear();
	EntityAction<EnableEntityAction>::Send(managed.world.GetMessages(), managed.Get(1));
	EXPECT_EQ(systemJournal(), std::vector<std::string>{"Trace.Enable 1"});
}
