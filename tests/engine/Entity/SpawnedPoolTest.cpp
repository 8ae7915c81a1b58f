// Pools of spawned entities in a world no scene runs: new and reused
// entities, the order of reuse, give-backs within one tick, and UIDs whose
// entity left the world another way.

#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "tests/engine/Entity/EntityTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vl;
using namespace vl::ecs;

namespace
{
	class SpawnPoolWorld
	{
	public:
		World world;
		sys::SharedPtr<Prefab> spark = vl::test::ecs::makeTestPrefab(u"Spark");
		SpawnedEntityPool* pool = nullptr;

		SpawnPoolWorld()
		{
			world.GetEntities().GetState().SetComponentPoolGroup();
			world.GetEntities().SetComponentPoolGroup();
			pool = &world.AquirePool(*spark);
		}

		EntityManager& Entities() { return world.GetEntities(); }
		Entity* Find(int uid) { return Entities().GetEntityByUID(uid); }
		// As the spawn nodes do: a new entity's creation is completed at once.
		int Spawn()
		{
			Entity& spawned = pool->Spawn(0);
			if (!spawned.IsStarted())
				Entities().PostCreateEntity(spawned);
			return spawned.GetUID();
		}
		void Despawn(int uid)
		{
			pool->Despawn(*Find(uid));
			Entities().RemoveEntity(*Find(uid));
		}
		// The end of a tick: pending work, then the pools.
		bool Flush()
		{
			Entities().UpdateRuntimeState();
			return world.GetPools().Update();
		}
		std::vector<int> Free() const { return {pool->GetFreeUIDs().begin(), pool->GetFreeUIDs().end()}; }
	};
}

TEST(SpawnedPoolTest, FirstSpawnMakesThePoolAndAPendingEntity)
{
	SpawnPoolWorld pools;
	EXPECT_EQ(&pools.world.AquirePool(*pools.spark), pools.pool);
	EXPECT_EQ(pools.world.GetPools().GetPools().Size(), 1);
	Entity& spawned = pools.pool->Spawn(0);
	EXPECT_EQ(spawned.GetUID(), -1);
	EXPECT_TRUE(spawned.IsPooled());
	EXPECT_EQ(spawned.GetName(), sys::WStringView(u"Spark"));
	EXPECT_FALSE(spawned.IsStarted());
	EXPECT_EQ(pools.Spawn(), -2);
	// Nothing to do: no change and no notification.
	EXPECT_FALSE(pools.world.GetPools().Update());
}

TEST(SpawnedPoolTest, GivenBackEntitiesAreParkedAtTheUpdateAndReusedLastFirst)
{
	SpawnPoolWorld pools;
	const int a = pools.Spawn();
	const int b = pools.Spawn();
	pools.Flush();
	ASSERT_TRUE(pools.Find(a)->IsStarted());

	// Given back and spawned within one tick: a new entity, the old one is parked later.
	pools.Despawn(a);
	const int c = pools.Spawn();
	EXPECT_NE(c, a);
	pools.Despawn(b);
	EXPECT_TRUE(pools.Flush());
	EXPECT_EQ(pools.Free(), (std::vector<int>{a, b}));
	EXPECT_NE(pools.Find(a), nullptr);

	EXPECT_EQ(pools.Spawn(), b);
	EXPECT_TRUE(pools.Find(b)->IsStarted());
	EXPECT_EQ(pools.Spawn(), a);
	// Handed out again: back into the cache at the update.
	EXPECT_TRUE(pools.world.GetPools().Update());
	EXPECT_TRUE(pools.pool->GetRespawnedUIDs().IsEmpty());
}

TEST(SpawnedPoolTest, EntityGivenBackBeforeItsReturnIsParkedAgain)
{
	SpawnPoolWorld pools;
	const int a = pools.Spawn();
	pools.Flush();
	pools.Despawn(a);
	pools.Flush();
	ASSERT_EQ(pools.Spawn(), a);
	pools.Despawn(a);
	EXPECT_TRUE(pools.pool->GetRespawnedUIDs().IsEmpty());
	EXPECT_TRUE(pools.Flush());
	EXPECT_EQ(pools.Free(), std::vector<int>{a});
}

TEST(SpawnedPoolTest, PooledEntityRemovedWithItsParentIsDroppedFromThePool)
{
	SpawnPoolWorld pools;
	Entity& parent = pools.Entities().GetState().AppendEntityDirect(u"Cart", 1);
	ParentData::Get(parent).SetSelf(pools.Entities().GetHandle(parent));
	const int child = pools.Spawn();
	pools.Flush();
	ASSERT_TRUE(ParentData::Get(*pools.Find(1)).AddChild(pools.Entities().GetHandleByUID(child), {}));
	pools.Despawn(child);
	pools.Flush();
	ASSERT_EQ(pools.Free(), std::vector<int>{child});

	pools.Entities().RemoveEntity(*pools.Find(1));
	pools.Flush();
	ASSERT_EQ(pools.Find(child), nullptr);
	const int next = pools.Spawn();
	EXPECT_NE(next, child);
	EXPECT_NE(pools.Find(next), nullptr);
	EXPECT_TRUE(pools.Free().empty());
}
