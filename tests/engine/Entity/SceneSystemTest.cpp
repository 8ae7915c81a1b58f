// The entity scene system inside running scenes: the saved world copied in,
// the start replay, the reference signal, the removal messages at scene
// end, composites through the messages, and spawned pools in a scene.

#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneRuntime.h"
#include "sdk/System/Exception.h"
#include "tests/engine/Entity/CompositeTestSupport.h"
#include "tests/engine/Entity/EntityTestSupport.h"
#include "tests/engine/Entity/SceneWorldTestSupport.h"
#include "tests/engine/Entity/SystemTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::compositeJournal;
using vl::test::ecs::EntityGame;
using vl::test::ecs::Gadget;
using vl::test::ecs::journalOf;
using vl::test::ecs::systemJournal;

namespace
{
	const char* const TOWN_WORLD = R"(World:
    UID: 4
    Entities:
        - UID: 1
          Name: Hall
          Children: [2]
        - UID: 2
          Name: Lamp
        - UID: 3
          Name: Crate
)";

	const char* const EMPTY_WORLD = R"(World:
    UID: 0
    Entities: []
)";

	// Every emission of the scene system's reference signal; the list must
	// outlive the game, whose end emits once more.
	void listenToReferences(SceneSystem& system, std::vector<bool>& flags)
	{
		system.m_onReferencesUpdated += [log = &flags](const SceneSystem&, bool bound) { log->push_back(bound); };
	}

	std::vector<int> activeUIDs(const SceneSystem& system)
	{
		std::vector<int> uids;
		for (const Entity* entity : system.GetActiveEntities())
			uids.push_back(entity->GetUID());
		return uids;
	}

	// The composite registry the world readers create Gadgets from, for the test's life.
	class SceneCompositeRegistry
	{
	public:
		CompositeRegistry registry;
		CompositeRegistry* pointer = &registry;

		SceneCompositeRegistry() : m_previous(impl::getCompositeRegistry())
		{
			registry.RegisterComposite(Gadget::Declaration());
			impl::setCompositeRegistry(&pointer);
		}
		~SceneCompositeRegistry() { impl::setCompositeRegistry(m_previous); }

	private:
		CompositeRegistry* const* m_previous;
	};
}

TEST(EntitySceneSystemTest, StartCopiesTheSavedWorldAndReplaysItsCreationToTheSystems)
{
	std::vector<bool> signals;
	EntityGame game;
	game::Scene& town = game.AddScene(0xA1, u"Town", TOWN_WORLD);
	game.m_pScenes->ActivateSceneDirect(town);
	SceneSystem& entities = game.Entities();
	EXPECT_EQ(entities.GetDeclaration().GetName(), sys::WStringView(u"Entitites"));
	EXPECT_EQ(entities.GetLoadPriority(), -1);
	listenToReferences(entities, signals);
	systemJournal().clear();

	game.m_pScenes->StartActiveScene();

	const SceneExtention& saved = SceneExtention::Get(town);
	ASSERT_NE(game.Find(1), nullptr);
	EXPECT_NE(game.Find(1), saved.GetEntity(1));
	EXPECT_EQ(game.Find(3)->GetName(), sys::WStringView(u"Crate"));
	const std::vector<std::string> expected = {"Trace.PreCreate 1", "Trace.PreCreate 2", "Trace.PreCreate 3", "Trace.Create 1",
		"Trace.Create 2", "Trace.Create 3", "Trace.PostCreate 1", "Trace.PostCreate 2", "Trace.PostCreate 3",
		"Trace.Initialized 1", "Trace.Initialized 2", "Trace.Initialized 3", "Trace.Parents 1>- 2>1 3>- false"};
	EXPECT_EQ(journalOf("Trace."), expected);
	EXPECT_TRUE(game.Find(2)->IsStarted());
	EXPECT_EQ(activeUIDs(entities), (std::vector<int>{1, 2, 3}));
	// The running scene shares the saved scene's reference objects, bound to the live records.
	EXPECT_EQ(&entities.GetReference(2), saved.GetReferenceSafe(2));
	EXPECT_EQ(entities.GetReference(2).GetOwnedObject(), game.Find(2));
	EXPECT_EQ(entities.GetReference(2).GetEntity(game.Runtime()), game.Find(2));
	EXPECT_EQ(EntityReference::GetReference(2, game.Runtime().GetContext()).GetHandle(game.Runtime()).Get(), game.Find(2));
	EXPECT_EQ(signals, std::vector<bool>{true});
	EXPECT_EQ(&World::Get(game.Runtime().GetContext()), &entities.GetWorld());

	// The parents reach the data systems before the post-update pass, roots first.
	systemJournal().clear();
	game.Tick();
	EXPECT_EQ(journalOf("Trace.Parents"), std::vector<std::string>{"Trace.Parents 1>- 2>1 3>- false"});
	EXPECT_EQ(journalOf("Trace.Update"), std::vector<std::string>{"Trace.Update 3"});
}

TEST(EntitySceneSystemTest, EmptySceneSignalsBoundAtStartAndUnboundAtEnd)
{
	std::vector<bool> signals;
	EntityGame game;
	game::Scene& empty = game.AddScene(0xB2, u"Void", EMPTY_WORLD);
	game.m_pScenes->ActivateSceneDirect(empty);
	listenToReferences(game.Entities(), signals);
	game.m_pScenes->StartActiveScene();
	systemJournal().clear();
	game.Tick();
	EXPECT_EQ(journalOf("Trace.Update"), std::vector<std::string>{"Trace.Update 0"});
	game.Leave();
	EXPECT_EQ(signals, (std::vector<bool>{true, false}));
	EXPECT_THROW(World::GetChecked(game::SceneContext()), VLRuntimeError);
}

TEST(EntitySceneSystemTest, SceneEndRemovesEveryEntityButSkipsTheFirstStepsOfDespawnedOnes)
{
	std::vector<bool> signals;
	EntityGame game;
	game::Scene& town = game.AddScene(0xA1, u"Town", TOWN_WORLD);
	game.Enter(town);
	SceneSystem& entities = game.Entities();
	listenToReferences(entities, signals);
	sys::SharedPtr<Prefab> spark = vl::test::ecs::makeTestPrefab(u"Spark");
	SpawnedEntityPool& pool = game.World().AquirePool(*spark);
	pool.Spawn(0);
	game.Tick();
	ASSERT_NE(game.Find(-1), nullptr);
	EXPECT_EQ(activeUIDs(entities), (std::vector<int>{1, 2, 3, -1}));
	EXPECT_EQ(signals, std::vector<bool>{true});
	// A temporary entity made while the scene runs has its reference bound at once.
	EXPECT_EQ(entities.GetReference(-1).GetOwnedObject(), game.Find(-1));

	pool.Despawn(*game.Find(-1));
	game.World().GetEntities().RemoveEntity(*game.Find(-1));
	systemJournal().clear();
	game.Tick();
	EXPECT_EQ(journalOf("Trace.PreRemove"), std::vector<std::string>{"Trace.PreRemove -1 false"});
	EXPECT_EQ(activeUIDs(entities), (std::vector<int>{1, 2, 3}));

	// Handed out again: only the pools change, the list is rebuilt without a signal.
	const std::size_t emitted = signals.size();
	pool.Spawn(0);
	game.Tick();
	EXPECT_EQ(activeUIDs(entities), (std::vector<int>{1, 2, 3, -1}));
	EXPECT_EQ(signals.size(), emitted);

	pool.Despawn(*game.Find(-1));
	game.World().GetEntities().RemoveEntity(*game.Find(-1));
	game.Tick();
	systemJournal().clear();
	game.Leave();
	const std::vector<std::string> expected = {"Trace.RequestRemove 1 true", "Trace.RequestRemove 2 true", "Trace.RequestRemove 3 true",
		"Trace.PreRemove 1 true", "Trace.PreRemove 2 true", "Trace.PreRemove 3 true", "Trace.BeginRemove 1 true",
		"Trace.BeginRemove 2 true", "Trace.BeginRemove 3 true", "Trace.Remove 1 true", "Trace.Remove 2 true", "Trace.Remove 3 true",
		"Trace.Remove -1 true", "Trace.PostRemove 1", "Trace.PostRemove 2", "Trace.PostRemove 3", "Trace.PostRemove -1"};
	std::vector<std::string> removal;
	for (const std::string& entry : systemJournal())
		if (entry.find("Remove") != std::string::npos)
			removal.push_back(entry);
	EXPECT_EQ(removal, expected);
}

TEST(EntitySceneSystemTest, CompositesFollowTheirEntitysMessages)
{
	SceneCompositeRegistry registry;
	EntityGame game;
	game::Scene& town = game.AddScene(0xA1, u"Town", R"(World:
    UID: 4
    Entities:
        - UID: 1
          Name: Hall
          Data:
              Composites:
                  Attached:
                      - Type: Gadget
                        UID: 5
                      - Type: Gadget
                        UID: 6
        - UID: 2
          Name: Shed
          IsActive: 0
          Data:
              Composites:
                  Attached:
                      - Type: Gadget
                        UID: 7
)");
	compositeJournal().clear();
	game.Enter(town);
	SceneSystem& entities = game.Entities();
	auto composite = [&](int owner, std::uint32_t uid)
	{
		Entity& entity = *game.Find(owner);
		return static_cast<Gadget*>(entity.GetPool().GetData<CompositeData>(entity).GetComposite(uid));
	};
	Gadget* first = composite(1, 5);
	ASSERT_NE(first, nullptr);
	// Bound to the scene's shared reference of (5, entity 1).
	EXPECT_EQ(first->TryGetReference(), entities.GetCompositeReference(5, 1));
	EXPECT_EQ(first->GetReference().GetEntity(), &entities.GetReference(1));
	EXPECT_EQ(first->GetReference().GetComposite(game.Runtime()), first);
	EXPECT_EQ(&CompositeReference::GetReference(*first, game.Runtime().GetContext()), first->TryGetReference());
	EXPECT_TRUE(first->IsStarted());
	// The inactive entity's composite is prepared but not started.
	EXPECT_FALSE(composite(2, 7)->IsStarted());
	std::vector<std::string> hooks = compositeJournal();
	EXPECT_EQ(std::count(hooks.begin(), hooks.end(), std::string(":Init")), 3);
	EXPECT_EQ(std::count(hooks.begin(), hooks.end(), std::string(":PrepareStart")), 3);
	EXPECT_EQ(std::count(hooks.begin(), hooks.end(), std::string(":Start")), 2);

	EntityManager& manager = game.World().GetEntities();
	manager.ActivateEntity(*game.Find(2), true);
	game.Tick();
	EXPECT_TRUE(composite(2, 7)->IsStarted());

	// One composite of the hall waits for its removal when the hall goes.
	composite(1, 6)->Destroy();
	manager.RemoveEntity(*game.Find(1));
	compositeJournal().clear();
	game.Tick();
	EXPECT_EQ(game.Find(1), nullptr);
	hooks = compositeJournal();
	EXPECT_EQ(std::count(hooks.begin(), hooks.end(), std::string(":End")), 2);
	EXPECT_EQ(std::count(hooks.begin(), hooks.end(), std::string(":Destroyed")), 2);
}

TEST(EntitySceneSystemTest, ParentDataWalksEveryTreeFromItsRoot)
{
	EntityGame game;
	game::Scene& town = game.AddScene(0xA1, u"Town", R"(World:
    UID: 9
    Entities:
        - UID: 4
          Name: Leaf
        - UID: 1
          Name: Root
          Children: [3, 2]
        - UID: 2
          Name: Branch
          Children: [4]
        - UID: 3
          Name: Twig
)");
	game.Enter(town);
	std::vector<std::pair<int, int>> seen;
	SceneSystem::ProcessParentData(game.World().GetEntities().GetState().GetPool(),
		[&](sys::ArrayView<const ParentPair, std::uint32_t> pairs)
		{
			for (const ParentPair& pair : pairs)
				seen.emplace_back(pair.entity->GetUID(), pair.parent ? pair.parent->GetUID() : 0);
		});
	EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 0}, {3, 1}, {2, 1}, {4, 2}}));
}

TEST(EntitySceneSystemTest, CacheEntriesHoldTheScenesEntityReference)
{
	EntityGame game;
	game::Scene& town = game.AddScene(0xA1, u"Town", R"(World:
    UID: 4
    Entities:
        - UID: 1
          Name: Hall
          Components:
              Health: {}
        - UID: 2
          Name: Lamp
)");
	game.Enter(town);
	auto& cache = game.World().GetEntities().GetCache<vl::test::ecs::Health, EntityReference>();
	ASSERT_EQ(cache.Size(), 1u);
	EXPECT_EQ(cache.Get<EntityReference>(0), &game.Entities().GetReference(1));
	EXPECT_EQ(&impl::getReference(game.Entities(), *game.Find(1)), &game.Entities().GetReference(1));
}
