#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/MessageManager.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::HierarchyFixture;
using vl::test::ecs::Spawner;
using vl::test::ecs::SpawnerIO;

namespace
{
	struct PrefabWorld
	{
		MessageManager messages;
		EntityManager manager{messages};
		PrefabWorld()
		{
			manager.GetState().SetComponentPoolGroup();
			manager.SetComponentPoolGroup();
		}
	};

	// A prefab with a spawner that copies a template entity `count` times.
	struct SpawningPrefab
	{
		HierarchyFixture templates;
		sys::SharedPtr<Prefab> prefab;
		Spawner* spawner;

		explicit SpawningPrefab(unsigned int count)
		{
			Entity& templateEntity = templates.Add(0, u"Template");
			templateEntity.SetActive(false);
			prefab = vl::test::ecs::makeTestPrefab(u"Crate");
			prefab->SetComponent(Spawner::GetStaticType(), PrefabRegistry::GetIO(u"Spawner").CreateDefault(*prefab));
			spawner = &Spawner::Get(*prefab);
			spawner->templateEntity = &templates.Get(0);
			spawner->count = count;
		}
	};
}

TEST(PrefabCreationTest, WithoutAPrefabOneEntityKnowsItsOwnHandle)
{
	PrefabWorld w;
	Entity& entity = w.manager.CreateEntityDirect(u"Plain", 4, nullptr, {}, false, true);
	EXPECT_EQ(w.manager.AllEntities().Size(), 1u);
	EXPECT_EQ(entity.GetPrefab(), nullptr);
	EXPECT_EQ(w.manager.GetState().GetPool().GetData<ParentData>(entity).GetSelfHandle().Get(), &entity);
	EXPECT_EQ(impl::countSpawnedEntities(nullptr), 1u);
}

TEST(PrefabCreationTest, APrefabInitialisesTheRootAndSpawnsThroughTheRecord)
{
	PrefabWorld w;
	SpawningPrefab crate(2);
	EXPECT_EQ(impl::countSpawnedEntities(crate.prefab.Get()), 3u);

	// A temporary root draws temporary UIDs for what it spawns.
	const int rootUid = w.manager.CreateNextTempUID();
	Entity& root = w.manager.CreateEntity(u"Crate", rootUid, crate.prefab.Get(), 0);
	EXPECT_EQ(crate.spawner->initialised, (std::vector<int>{rootUid}));
	EXPECT_EQ(root.GetPrefab(), crate.prefab.Get());
	EXPECT_EQ(root.GetSubType(), crate.prefab->GetSubType());
	EXPECT_EQ(crate.spawner->spawnedUids, (std::vector<int>{-2, -3}));
	ParentData& record = root.GetPool().GetData<ParentData>(root);
	EXPECT_EQ(w.manager.GetRuntimeState().NewEntities().Size(), 3u);
	ASSERT_EQ(record.GetChildren().Size(), 2u);
	ASSERT_EQ(record.GetComposites().Size(), 2u);
	Entity& child = *record.GetChild(1);
	EXPECT_EQ(child.GetUID(), -3);
	EXPECT_EQ(child.GetName(), sys::WStringView(u"Template"));
	EXPECT_FALSE(child.IsActiveSelf());
	ParentData& childRecord = child.GetPool().GetData<ParentData>(child);
	EXPECT_EQ(childRecord.GetParent(), &root);
	EXPECT_EQ(childRecord.GetCompositeIndex(), 1u);
	EXPECT_EQ(childRecord.GetSelfHandle().Get(), &child);

	// A scene root draws scene UIDs.
	PrefabWorld scene;
	SpawningPrefab other(1);
	scene.manager.CreateEntityDirect(u"Crate", scene.manager.CreateNextUID(), other.prefab.Get(), {}, false, true);
	EXPECT_EQ(other.spawner->spawnedUids, (std::vector<int>{1}));
	EXPECT_EQ(scene.manager.AllEntities().Size(), 2u);
}

TEST(PrefabCreationTest, BuildExclusionFollowsTheAncestors)
{
	const auto prefabWith = [](bool exclude, bool remove)
	{
		sys::SharedPtr<Prefab> prefab = vl::test::ecs::makeTestPrefab(u"P");
		prefab->SetExcludeFromBuild(exclude);
		prefab->SetRemoveInstancesIfExcluded(remove);
		return prefab;
	};
	const sys::SharedPtr<Prefab> included = prefabWith(false, false);
	const sys::SharedPtr<Prefab> error = prefabWith(true, false);
	const sys::SharedPtr<Prefab> excluded = prefabWith(true, true);
	struct Case
	{
		const char* name;
		Prefab* parent;
		Prefab* child;
		BuildExclusionState own;
		BuildExclusionState recursive;
	};
	const Case cases[] = {
		{"no prefab", nullptr, nullptr, BuildExclusionState::Included, BuildExclusionState::Included},
		{"excluded with its instances", nullptr, excluded.Get(), BuildExclusionState::Excluded, BuildExclusionState::Excluded},
		{"excluded without its instances", nullptr, error.Get(), BuildExclusionState::Error, BuildExclusionState::Error},
		{"included under an error", error.Get(), included.Get(), BuildExclusionState::Included, BuildExclusionState::Error},
		{"included under an excluded", excluded.Get(), nullptr, BuildExclusionState::Included, BuildExclusionState::Excluded},
		{"excluded under an error", error.Get(), excluded.Get(), BuildExclusionState::Excluded, BuildExclusionState::Error},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		HierarchyFixture f;
		f.Add(0);
		f.Add(1);
		f.Attach(0, 1);
		f.Get(0).SetPrefab(c.parent);
		f.Get(1).SetPrefab(c.child);
		EXPECT_EQ(checkEntityExclusion(f.Get(1)), c.own);
		EXPECT_EQ(checkEntityExclusionRecursive(f.Get(1)), c.recursive);
	}
}

TEST(PrefabCreationTest, RegistryRefusesASecondRegistrationOfAType)
{
	const std::uint8_t count = PrefabRegistry::GetNumComponents();
	const std::size_t names = PrefabRegistry::GetIONames().size();
	EXPECT_EQ(&PrefabRegistry::GetIO(Spawner::GetStaticType()), &PrefabRegistry::GetIO(u"Spawner"));
	EXPECT_EQ(PrefabRegistry::GetName(Spawner::GetStaticType()), sys::WStringView(u"Spawner"));
	EXPECT_TRUE(PrefabRegistry::GetName(200).IsEmpty());
	EXPECT_THROW(PrefabRegistry::GetIO(u"Unknown"), std::out_of_range);
	try
	{
		PrefabRegistry::RegisterComponentIO<Spawner, SpawnerIO>(u"Again");
		FAIL() << "registered twice";
	}
	catch (const VLRuntimeError& error)
	{
		EXPECT_NE(std::string(error.what()).find("prefab component type 'Again'"), std::string::npos);
	}
	EXPECT_EQ(PrefabRegistry::GetNumComponents(), count);
	EXPECT_EQ(PrefabRegistry::GetIONames().size(), names);
}
