// Worlds in the entity text format: the scene form read and written back,
// the save-state form against a scene's default world, and bad input.

#include "engine/Asset2/Declaration.h"
#include "engine/Asset2/Storage.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/MessageManager.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Game/GameContext.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/IO.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileException.h"
#include "sdk/System/Format.h"
#include "tests/engine/Entity/CompositeTestSupport.h"
#include "tests/engine/Entity/EntityTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Gadget;
using vl::test::ecs::Health;
using vl::test::ecs::Position;
using vl::test::ecs::Tally;

namespace
{
	// The composite registry the readers create behaviour composites from,
	// installed for the test's life.
	class WorldFileRegistry
	{
	public:
		CompositeRegistry registry;
		CompositeRegistry* pointer = &registry;

		WorldFileRegistry() : m_previous(impl::getCompositeRegistry())
		{
			registry.RegisterComposite(Gadget::Declaration());
			impl::setCompositeRegistry(&pointer);
		}
		~WorldFileRegistry() { impl::setCompositeRegistry(m_previous); }

	private:
		CompositeRegistry* const* m_previous;
	};

	yaml::IO::LoadResult worldDocument(const std::string& text)
	{
		return yaml::IO::LoadData(text);
	}

	const yaml::MapNode& worldRoot(const yaml::IO::LoadResult& document)
	{
		return *document.root->As<yaml::MapNode>();
	}

	std::string savedSceneWorld(const EntityState& state)
	{
		yaml::OutDoc document(sys::makePointer<yaml::MapNode>());
		impl::saveWorld(*document.Root()->As<yaml::MapNode>(), state);
		return document.SaveData();
	}

	ParentData& worldRecordOf(Entity& entity)
	{
		return entity.GetPool().GetData<ParentData>(entity);
	}

	CompositeData& worldCompositesOf(Entity& entity)
	{
		return entity.GetPool().GetData<CompositeData>(entity);
	}

	const char* const SCENE_WORLD = R"(World:
    UID: 40
    Entities:
        - UID: 1
          Name: Root
          RefOnly: 1
          Children: [2, 3]
          Serialization: Global
          Data:
              Tally:
                  Attributes:
                      Count: 7
              Composites:
                  Attached:
                      - Type: Gadget
                        UID: 5
                        Attributes:
                            Level: 4
                      - Type: Missing
                        UID: 6
                      - Type: Gadget
                        UID: 8
                        IsEnabled: 0
          Components:
              Health:
                  Attributes:
                      Value: 30
              Position:
                  IsActive: 0
        - UID: 2
          Name: Left
          IsActive: 0
          Children: [4]
        - UID: 3
          Name: Right
          Components:
              Sprite:
                  IsDeleted: 1
        - UID: 4
          Name: Leaf
)";
}

TEST(WorldValueForms, IntegersAndBooleansReadAsTheFormatSays)
{
	struct Case
	{
		const char16_t* text;
		int integer;
		bool boolean;
	};
	const Case cases[] = {
		{u"0", 0, false},
		{u"", 0, false},
		{u"1", 1, true},
		{u"true", 0, true},
		{u"false", 0, true},
		{u"-5", -5, true},
		{u"12ab", 12, true},
		{u"+3", 0, true},
		{u"007", 7, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
		EXPECT_EQ(impl::readWorldInt(c.text), c.integer);
		EXPECT_EQ(impl::readWorldBool(c.text), c.boolean);
	}
}

TEST(SceneWorldFile, ReadsEntitiesBodiesHierarchyAndComposites)
{
	WorldFileRegistry registry;
	EntityState state;
	state.SetComponentPoolGroup();
	const yaml::IO::LoadResult document = worldDocument(SCENE_WORLD);
	std::vector<std::pair<int, bool>> created;
	test::LogCapture capture;
	impl::loadWorld(worldRoot(document), state, nullptr, [&](Entity& entity, bool composite) {
		created.emplace_back(entity.GetUID(), composite);
	});

	EXPECT_EQ(state.GetUID(), 40u);
	EXPECT_EQ(created, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {3, false}, {4, false}}));
	Entity& root = *state.GetEntityByUID(1);
	// "RefOnly" means nothing in the scene form: the body is applied.
	EXPECT_EQ(root.GetSerialization(), Serialization::Global);
	EXPECT_EQ(root.GetPool().GetData<Tally>(root).count, 7);
	EXPECT_EQ(root.GetComponent(Health::GetStaticType())->Cast<Health>().value, 30);
	EXPECT_FALSE(root.IsComponentActive(Position::GetStaticType()));
	// A new component without attributes has its declaration's defaults.
	EXPECT_EQ(root.GetComponent(Position::GetStaticType())->Cast<Position>().x, 0.0f);

	// The unregistered type between two registered ones takes no position.
	const auto composites = worldCompositesOf(root).GetComposites();
	ASSERT_EQ(composites.Size(), 2u);
	EXPECT_EQ(composites[0].first, 5u);
	EXPECT_EQ(composites[1].first, 8u);
	EXPECT_EQ(static_cast<Gadget&>(*composites[0].second).level, 4);
	EXPECT_EQ(static_cast<Gadget&>(*composites[1].second).level, 1);
	EXPECT_FALSE(composites[1].second->IsSelfEnabled());
	EXPECT_TRUE(capture.Contains("Failed to add composite 'Missing' to entity 'Root'. Composite type does not exist."));

	ASSERT_EQ(worldRecordOf(root).GetChildren().Size(), 2u);
	EXPECT_EQ(worldRecordOf(root).GetChildren()[1].GetUID(), 3);
	Entity& left = *state.GetEntityByUID(2);
	EXPECT_FALSE(left.IsActiveSelf());
	// The leaf was attached under an inactive parent after it was created.
	EXPECT_FALSE(state.GetEntityByUID(4)->IsActive());
	EXPECT_EQ(worldRecordOf(*state.GetEntityByUID(4)).GetParentUID(), 2);
	EXPECT_FALSE(state.GetEntityByUID(3)->HasComponent(test::ecs::Sprite::GetStaticType()));
}

TEST(SceneWorldFile, WrittenWorldReadsBackToTheSameText)
{
	WorldFileRegistry registry;
	EntityState first;
	first.SetComponentPoolGroup();
	{
		const yaml::IO::LoadResult document = worldDocument(SCENE_WORLD);
		impl::loadWorld(worldRoot(document), first, nullptr,
			[](Entity& entity, bool) { entity.SetNameStore(impl::storeEntityName(entity.GetName())); });
	}
	// Names outlive the document they were read from.
	EXPECT_EQ(first.GetEntityByUID(4)->GetName(), sys::WStringView(u"Leaf"));
	const std::string saved = savedSceneWorld(first);

	EntityState second;
	second.SetComponentPoolGroup();
	const yaml::IO::LoadResult document = worldDocument(saved);
	impl::loadWorld(worldRoot(document), second, nullptr, {});
	EXPECT_EQ(savedSceneWorld(second), saved);

	// The written entry of the root: values that differ from the defaults,
	// the composites in order, children as a flow list.
	EXPECT_NE(saved.find("Children: [2, 3]"), std::string::npos) << saved;
	EXPECT_NE(saved.find("Serialization: Global"), std::string::npos) << saved;
	EXPECT_EQ(saved.find("RefOnly"), std::string::npos) << saved;
	EXPECT_EQ(saved.find("Missing"), std::string::npos) << saved;
	EXPECT_LT(saved.find("UID: 5"), saved.find("UID: 8")) << saved;
}

TEST(SceneWorldFile, WorldWithoutEntitiesOnlySetsTheCounter)
{
	EntityState state;
	state.SetComponentPoolGroup();
	const yaml::IO::LoadResult document = worldDocument("World:\n    UID: 9\n");
	impl::loadWorld(worldRoot(document), state, nullptr, {});
	EXPECT_EQ(state.GetUID(), 9u);
	EXPECT_EQ(state.GetEntities().Size(), 0u);
}

namespace
{
	// A running world made from a scene's default world, both with entities
	// 1 (parent of 2) and 2 and 3.
	class SaveStateWorld
	{
	public:
		WorldFileRegistry registry;
		EntityState defaults;
		MessageManager messages;
		EntityManager manager{messages};

		SaveStateWorld()
		{
			defaults.SetComponentPoolGroup();
			manager.GetState().SetComponentPoolGroup();
			manager.SetComponentPoolGroup();
			const yaml::IO::LoadResult document = worldDocument(R"(World:
    UID: 10
    Entities:
        - UID: 1
          Name: Hall
          Children: [2]
          Components:
              Health:
                  Attributes:
                      Value: 5
        - UID: 2
          Name: Lamp
        - UID: 3
          Name: Crate
)");
			impl::loadWorld(worldRoot(document), defaults, nullptr,
				[](Entity& entity, bool) { entity.SetNameStore(impl::storeEntityName(entity.GetName())); });
			manager.GetState() = defaults;
		}

		Entity& Get(int uid) { return *manager.GetEntityByUID(uid); }

	};
}

TEST(SaveStateWorldFile, WritesOnlyWhatChangedAndTemporaryEntitiesInFull)
{
	SaveStateWorld world;
	ParentData::UpdateEntityActive(world.Get(2), false);
	world.manager.RemoveEntityDirect(world.Get(3), false);
	world.manager.SetTempUID(2);
	Entity& temporary = world.manager.GetState().AppendEntityDirect(u"Spark", ~0);
	worldRecordOf(temporary).SetSelf(world.manager.GetHandle(temporary));
	temporary.AttachComponent(Health::GetStaticType()).Cast<Health>().value = 9;
	Entity& unsaved = world.manager.GetState().AppendEntityDirect(u"Ghost", ~1);
	unsaved.SetSerialization(Serialization::None);

	yaml::OutDoc document(sys::makePointer<yaml::MapNode>());
	yaml::MapNode& node = *document.Root()->As<yaml::MapNode>();
	impl::saveSaveStateWorld(node, world.manager.GetState(), world.defaults);
	const yaml::MapNode& saved = *node.GetMapNode(u"World");
	EXPECT_EQ(saved.GetValueNode(u"TempUID")->GetValue(), sys::WStringView(u"2"));
	const yaml::ListNode& entries = *saved.GetNodeSafe(u"Entities")->As<yaml::ListNode>();
	ASSERT_EQ(entries.Size(), 3u) << document.SaveData();

	auto keysOf = [](const yaml::BaseNode& entry) {
		std::vector<std::u16string> keys;
		for (const auto& [key, value] : entry.As<yaml::MapNode>()->GetNodes())
			keys.push_back(key.ToString());
		return keys;
	};
	// Entity 1 is unchanged and writes nothing; 2 changed its active state.
	EXPECT_EQ(keysOf(entries.GetNode(0)), (std::vector<std::u16string>{u"UID", u"Name", u"IsActive", u"Data", u"Components"}));
	EXPECT_TRUE(entries.GetNode(0).As<yaml::MapNode>()->GetMapNode(u"Data")->IsEmpty());
	EXPECT_EQ(keysOf(entries.GetNode(1)), (std::vector<std::u16string>{u"UID", u"IsDeleted"}));
	EXPECT_EQ(entries.GetNode(1).As<yaml::MapNode>()->GetValueNode(u"UID")->GetValue(), sys::WStringView(u"3"));
	const yaml::MapNode& full = *entries.GetNode(2).As<yaml::MapNode>();
	EXPECT_EQ(full.GetValueNode(u"UID")->GetValue(), sys::WStringView(u"-1"));
	EXPECT_EQ(full.GetValueNode(u"Name")->GetValue(), sys::WStringView(u"Spark"));
	EXPECT_TRUE(full.HasNode(u"Serialization"));
	EXPECT_TRUE(full.GetMapNode(u"Components")->GetMapNode(u"Health") != nullptr);
}

TEST(SaveStateWorldFile, ReadBackRemovesRecreatesAndKeepsReferenceOnlyBodies)
{
	// Crate, with the composite entity Lid.
	EntityPrefabComponentIO io;
	const sys::SharedPtr<Prefab> crate = vl::test::ecs::makeTestPrefab(u"Crate");
	crate->SetComponent(EntityPrefabComponent::GetStaticType(), io.CreateDefault(*crate));
	EntityPrefabComponent& crateEntity = EntityPrefabComponent::Get(*crate);
	io.AddComposite(crateEntity, u"Lid", nullptr, crateEntity.GetEntityHandle());
	const std::u16string crateUid = crate->GetUIDString();

	SaveStateWorld world;
	std::string text = R"(World:
    TempUID: 3
    Entities:
        - UID: 3
          IsDeleted: 1
        - UID: 1
          Name: Hall
          RefOnly: 1
          Children: []
          Components:
              Health:
                  Attributes:
                      Value: 77
        - UID: 2
          Name: Lamp
          IsActive: 0
        - UID: -1
          Name: Spark
          Parent: 1
          Components:
              Health:
                  Attributes:
                      Value: 9
        - UID: -2
          Name: Temp
        - UID: -4
          Name: Crate
          Prefab: )" + std::string(crateUid.begin(), crateUid.end()) + R"(
          Composites:
              - Name: Lid
                UID: -9
                IsActive: 0
)";
	sys::Vector<Entity*, std::uint32_t> changed;
	{
		const yaml::IO::LoadResult document = worldDocument(text);
		changed = impl::loadSaveStateWorld(worldRoot(document), world.manager, game::GameContext::GetEmpty(), nullptr);
	}
	EXPECT_EQ(world.manager.GetState().GetTempUID(), 3u);
	EXPECT_EQ(world.manager.GetEntityByUID(3), nullptr);
	// The body of a reference-only entry stays as it was.
	EXPECT_EQ(world.Get(1).GetComponent(Health::GetStaticType())->Cast<Health>().value, 5);
	EXPECT_FALSE(world.Get(2).IsActiveSelf());
	// Lamp and the recreated Lid turned inactive.
	ASSERT_EQ(changed.Size(), 2u);
	EXPECT_EQ(changed[0]->GetUID(), 2);
	EXPECT_EQ(changed[1]->GetUID(), -9);

	Entity& spark = world.Get(-1);
	EXPECT_EQ(spark.GetName(), sys::WStringView(u"Spark"));
	EXPECT_EQ(spark.GetComponent(Health::GetStaticType())->Cast<Health>().value, 9);
	EXPECT_EQ(worldRecordOf(spark).GetParentUID(), 1);
	EXPECT_EQ(world.Get(-2).GetName(), sys::WStringView(u"Temp"));
	// Made from its prefab, named by the asset's own text, its composite
	// entity under the UID the entry gives.
	Entity& made = world.Get(-4);
	EXPECT_EQ(made.GetPrefab(), crate.Get());
	EXPECT_EQ(made.GetName().Data(), crate->GetName().Data());
	ASSERT_NE(world.manager.GetEntityByUID(-9), nullptr);
	EXPECT_EQ(world.Get(-9).GetName(), sys::WStringView(u"Lid"));
	EXPECT_FALSE(world.Get(-9).IsActiveSelf());
}

TEST(WorldFileErrors, BadInputIsRefusedWithItsMessageAndNothingHalfLoaded)
{
	struct Case
	{
		const char* name;
		bool saveState;
		std::string text;
		// Thrown message part, or logged text when nothing is thrown.
		const char* expected;
		bool throws;
	};
	const Case cases[] = {
		{"missing World", false, "Other: 1\n", "lacks the required key \"World\"", true},
		{"missing UID", false, "World:\n    Entities: []\n", "lacks the required key \"UID\"", true},
		{"missing TempUID", true, "World:\n    Entities: []\n", "lacks the required key \"TempUID\"", true},
		{"missing save-state World", true, "Other: 1\n", "lacks the required key \"World\"", true},
		{"entry without UID", false, "World:\n    UID: 50\n    Entities:\n        - Name: A\n", "World entity entry 0 lacks its \"UID\"",
			false},
		{"two entries with one UID", false,
			"World:\n    UID: 50\n    Entities:\n        - UID: 7\n          Name: A\n        - UID: 7\n          Name: B\n",
			"World entity entry 1 repeats UID 7", false},
		{"cyclic children", false,
			"World:\n    UID: 50\n    Entities:\n        - UID: 7\n          Name: A\n          Children: [8]\n        - UID: 8\n"
			"          Name: B\n          Children: [7]\n",
			"Cannot make entity 7 a child of entity 8: it would make a cycle", false},
		{"unknown parent", true, "World:\n    TempUID: 0\n    Entities:\n        - UID: -1\n          Name: A\n          Parent: 99\n",
			"Entity -1 names parent 99, which is no live entity", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SaveStateWorld world;
		world.manager.SetTempUID(5);
		EntityState state;
		state.SetComponentPoolGroup();
		state.SetUID(3);
		test::LogCapture capture;
		const yaml::IO::LoadResult document = worldDocument(c.text);
		auto run = [&] {
			if (c.saveState)
				impl::loadSaveStateWorld(worldRoot(document), world.manager, game::GameContext::GetEmpty(), nullptr);
			else
				impl::loadWorld(worldRoot(document), state, nullptr, {});
		};
		if (c.throws)
		{
			try
			{
				run();
				ADD_FAILURE() << "nothing thrown";
			}
			catch (const file::FileException& error)
			{
				EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
			}
			EXPECT_EQ(state.GetUID(), 3u);
			EXPECT_EQ(world.manager.GetState().GetTempUID(), 5u);
			EXPECT_EQ(state.GetEntities().Size(), 0u);
			continue;
		}
		run();
		EXPECT_TRUE(capture.Contains(c.expected));
	}
	// Of two entries with one UID, the first is kept whole.
	EntityState state;
	state.SetComponentPoolGroup();
	const yaml::IO::LoadResult document =
		worldDocument("World:\n    UID: 50\n    Entities:\n        - UID: 7\n          Name: A\n        - UID: 7\n          Name: B\n");
	impl::loadWorld(worldRoot(document), state, nullptr, {});
	EXPECT_EQ(state.GetEntities().Size(), 1u);
	EXPECT_EQ(state.GetEntityByUID(7)->GetName(), sys::WStringView(u"A"));
}

namespace
{
	// House (Health 40 on its entity) with Door, an instance of Frame whose
	// composite Hinge carries a Tally, and Window.
	class WorldPrefabs
	{
	public:
		EntityPrefabComponentIO io;
		sys::SharedPtr<Prefab> frame = Make(u"Frame");
		sys::SharedPtr<Prefab> house = Make(u"House");
		EntityState state;

		WorldPrefabs()
		{
			EntityPrefabComponent& frameEntity = EntityPrefabComponent::Get(*frame);
			io.AddComposite(frameEntity, u"Hinge", nullptr, frameEntity.GetEntityHandle());
			EntityPrefabComponent& houseEntity = EntityPrefabComponent::Get(*house);
			io.AddComposite(houseEntity, u"Door", frame.Get(), houseEntity.GetEntityHandle());
			io.AddComposite(houseEntity, u"Window", nullptr, houseEntity.GetEntityHandle());
			houseEntity.GetEntity()->AttachComponent(Health::GetStaticType()).Cast<Health>().value = 40;
			state.SetComponentPoolGroup();
		}

		sys::SharedPtr<Prefab> Make(const char16_t* name)
		{
			sys::SharedPtr<Prefab> prefab = vl::test::ecs::makeTestPrefab(name);
			prefab->SetComponent(EntityPrefabComponent::GetStaticType(), io.CreateDefault(*prefab));
			return prefab;
		}

		Entity& Create(int uid)
		{
			state.ReserveAdd(impl::countSpawnedEntities(house.Get()));
			const Entity& source = *EntityPrefabComponent::Get(*house).GetEntity();
			return impl::createEntityWithPrefab(
				state, house.Get(), [&]() -> Entity& { return state.InsertEntityDirect(source, uid); },
				[&](const Entity& prototype, int childUid, sys::FunctionRef<void(Entity&)> done) -> Entity&
				{
					Entity& child = state.InsertEntityDirect(prototype, childUid);
					const EntityHandle handle = state.GetHandle(child);
					done(child);
					return *handle.Get();
				},
				{}, {}, false);
		}

		Entity& Composite(Entity& root, const char16_t* name)
		{
			for (const EntityHandle& handle : worldRecordOf(root).GetAllComposites())
				if (handle.Get()->GetName() == sys::WStringView(name))
					return *handle.Get();
			throw std::runtime_error("no composite");
		}
	};
}

TEST(SceneWorldFile, PrefabInstancesWriteDifferencesAndNestComposites)
{
	WorldPrefabs prefabs;
	Entity& root = prefabs.Create(20);
	root.DetachComponent(Health::GetStaticType());
	root.AttachComponent(Position::GetStaticType());
	Entity& hinge = prefabs.Composite(*prefabs.state.GetEntityByUID(20), u"Hinge");
	hinge.GetPool().GetData<Tally>(hinge).count = 12;
	const int hingeUid = hinge.GetUID();

	yaml::OutDoc document(sys::makePointer<yaml::MapNode>());
	impl::saveWorld(*document.Root()->As<yaml::MapNode>(), prefabs.state);
	const std::string saved = document.SaveData();
	// The instance lost the prefab's component and gained one with defaults;
	// Hinge is written under Door, the hierarchy parent it hangs from.
	EXPECT_NE(saved.find("Health:\n\t\t\t\tIsDeleted: 1"), std::string::npos) << saved;
	EXPECT_NE(saved.find("Position: {}"), std::string::npos) << saved;
	EXPECT_NE(saved.find("- Name: Door"), std::string::npos) << saved;
	EXPECT_LT(saved.find("- Name: Door"), saved.find("- Name: Hinge")) << saved;
	EXPECT_LT(saved.find("- Name: Hinge"), saved.find("- Name: Window")) << saved;
	EXPECT_NE(saved.find("Count: 12"), std::string::npos) << saved;

	// Read onto a fresh instance: the entry of the composite two levels
	// down is found by its hierarchy path House::Door::Hinge.
	const yaml::IO::LoadResult text = worldDocument(saved);
	const yaml::MapNode& entry = *worldRoot(text).GetMapNode(u"World")->GetNodeSafe(u"Entities")->As<yaml::ListNode>()->GetNode(0).As<yaml::MapNode>();
	Entity& fresh = prefabs.Create(30);
	impl::CompositeNodeMap nodes;
	impl::collectCompositeEntityNodes(entry, u"House", nullptr, nodes);
	EXPECT_EQ(nodes.count(u"House::Door::Hinge"), 1u);
	EntityParseContext context;
	context.entity = &fresh;
	context.game = &impl::getEmptyGameContext();
	impl::applyEntityTreeAt(context, entry, nodes, prefabs.state, false, u"House");
	Entity& freshRoot = *prefabs.state.GetEntityByUID(30);
	EXPECT_FALSE(freshRoot.HasComponent(Health::GetStaticType()));
	Entity& freshHinge = prefabs.Composite(freshRoot, u"Hinge");
	EXPECT_EQ(freshHinge.GetPool().GetData<Tally>(freshHinge).count, 12);

	// The whole world read into a new state makes the instances from their
	// prefab, composite UIDs included, and writes back the same text.
	EntityState loaded;
	loaded.SetComponentPoolGroup();
	sys::Vector<int, std::uint32_t> created;
	impl::loadWorld(worldRoot(text), loaded, nullptr, [&](Entity& entity, bool) { created.PushBack(entity.GetUID()); });
	EXPECT_EQ(created.Size(), 4u);
	const Entity& loadedRoot = *loaded.GetEntityByUID(20);
	EXPECT_EQ(loadedRoot.GetPrefab(), prefabs.house.Get());
	EXPECT_EQ(prefabs.Composite(const_cast<Entity&>(loadedRoot), u"Hinge").GetUID(), hingeUid);
	EXPECT_EQ(savedSceneWorld(loaded), saved);
}

TEST(WorldValueForms, SerializationByNameOrNumber)
{
	struct Case
	{
		const char* text;
		Serialization expected;
	};
	const Case cases[] = {
		{"None", Serialization::None},
		{"Global", Serialization::Global},
		{"1", Serialization::CurrentScene},
		{"2", Serialization::Global},
		// Unknown texts and numbers leave the value as it was.
		{"Junk", Serialization::Global},
		{"7", Serialization::Global},
	};
	EntityState state;
	state.SetComponentPoolGroup();
	Entity& entity = state.AppendEntityDirect(u"E", 1);
	entity.SetSerialization(Serialization::Global);
	test::LogCapture capture;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		if (c.expected == Serialization::Global && c.text[0] != 'G' && c.text[0] != '2')
			entity.SetSerialization(Serialization::Global);
		const yaml::IO::LoadResult document = worldDocument(std::string("Serialization: ") + c.text + "\n");
		EntityParseContext context;
		context.entity = &entity;
		context.game = &impl::getEmptyGameContext();
		impl::parseEntity(context, worldRoot(document));
		EXPECT_EQ(entity.GetSerialization(), c.expected);
	}
	EXPECT_TRUE(capture.Contains("Unknown serialization 'Junk' of entity 'E'"));
}

TEST(SaveStateWorldFile, CompositeEntitiesAreWrittenUnderTheirRootAndUnsavedOnesAsReferences)
{
	WorldPrefabs prefabs;
	prefabs.Create(20);
	EntityState running = prefabs.state;
	Entity& root = *running.GetEntityByUID(20);
	Entity& window = prefabs.Composite(root, u"Window");
	window.SetSerialization(Serialization::None);
	Entity& door = prefabs.Composite(root, u"Door");
	door.AttachComponent(Position::GetStaticType());
	// A child that is not saved is left out of "Children".
	Entity& loose = running.AppendEntityDirect(u"Loose", 90);
	worldRecordOf(loose).SetSelf(running.GetHandle(loose));
	loose.SetSerialization(Serialization::None);
	worldRecordOf(*running.GetEntityByUID(20)).AddChild(running.GetEntityHandle(90));

	yaml::OutDoc document(sys::makePointer<yaml::MapNode>());
	impl::saveSaveStateWorld(*document.Root()->As<yaml::MapNode>(), running, prefabs.state);
	const std::string saved = document.SaveData();
	const yaml::IO::LoadResult text = worldDocument(saved);
	const yaml::ListNode& entries = *worldRoot(text).GetMapNode(u"World")->GetNodeSafe(u"Entities")->As<yaml::ListNode>();
	ASSERT_EQ(entries.Size(), 1u) << saved;
	const yaml::MapNode& entry = *entries.GetNode(0).As<yaml::MapNode>();
	const yaml::ListNode& children = *entry.GetNodeSafe(u"Children")->As<yaml::ListNode>();
	// Of the children Door, Window and Loose only Door is saved.
	EXPECT_EQ(children.Size(), 1u) << saved;
	// The composites whose root is this entity (Door, Window; Hinge belongs
	// to Door's own instance) hang directly under the entry.
	const yaml::ListNode& composites = *entry.GetNodeSafe(u"Composites")->As<yaml::ListNode>();
	ASSERT_EQ(composites.Size(), 2u) << saved;
	const yaml::MapNode& doorEntry = *composites.GetNode(0).As<yaml::MapNode>();
	EXPECT_EQ(doorEntry.GetValueNode(u"Name")->GetValue(), sys::WStringView(u"Door"));
	EXPECT_NE(doorEntry.GetMapNode(u"Components")->GetMapNode(u"Position"), nullptr);
	const yaml::MapNode* windowEntry = nullptr;
	for (const sys::Pointer<yaml::BaseNode>& node : composites)
		if (node->As<yaml::MapNode>()->GetValueNode(u"Name")->GetValue() == sys::WStringView(u"Window"))
			windowEntry = node->As<yaml::MapNode>();
	ASSERT_NE(windowEntry, nullptr) << saved;
	std::vector<std::u16string> keys;
	for (const auto& [key, value] : windowEntry->GetNodes())
		keys.push_back(key.ToString());
	EXPECT_EQ(keys, (std::vector<std::u16string>{u"Name", u"UID", u"RefOnly"}));
}

TEST(SceneWorldFile, APrefabThatIsNotLoadedLeavesTheEntityWithoutPrefab)
{
	const sys::SharedPtr<asset2::BaseAsset> ghost =
		vl::test::ecs::testAssetStorage().AquireAssetByUID(asset2::createUID(u"NeverLoadedPrefab"), Prefab::GetStaticType());
	const std::u16string uidText = ghost->GetUIDString();
	const std::string text = "World:\n    UID: 3\n    Entities:\n        - UID: 1\n          Name: Shade\n          Prefab: " +
							 std::string(uidText.begin(), uidText.end()) + "\n";
	test::LogCapture capture;
	EntityState state;
	state.SetComponentPoolGroup();
	const yaml::IO::LoadResult document = worldDocument(text);
	impl::loadWorld(worldRoot(document), state, nullptr, {});
	ASSERT_NE(state.GetEntityByUID(1), nullptr);
	EXPECT_EQ(state.GetEntityByUID(1)->GetPrefab(), nullptr);
	EXPECT_EQ(capture.Messages().size(), 1u);
	EXPECT_TRUE(capture.Contains(sys::format("Prefab '{}' is missing for entity '1' while loading world", uidText)));
}
