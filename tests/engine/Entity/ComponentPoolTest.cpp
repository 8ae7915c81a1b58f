#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Entity/Data/ComponentPool.h"
#include "engine/Entity/Data/ComponentPoolGroup.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Health;
using vl::test::ecs::Position;
using vl::test::ecs::Sprite;

namespace
{
	using PositionPool = ComponentPool<Position>;

	// Records each change action: the pool's owners at that moment and
	// whether the UID under watch had an entry yet.
	struct ChangeLog
	{
		int calls = 0;
		int watchedUid = 0;
		std::vector<bool> watchedPresent;

		void Attach(PositionPool& pool)
		{
			pool.SetChangeAction([this](const BaseComponentPool& changed)
				{
					++calls;
					watchedPresent.push_back(changed.Has(watchedUid));
				});
		}
	};

	// A pool of components 1..count with x = 10 * uid, filled without growth
	// announcements being counted.
	void fill(PositionPool& pool, int count)
	{
		for (int uid = 1; uid <= count; ++uid)
			pool.Attach(uid).Cast<Position>().x = float(10 * uid);
	}

	std::vector<int> owners(const PositionPool& pool)
	{
		return {pool.GetParentUIDs().begin(), pool.GetParentUIDs().end()};
	}

	std::vector<float> xs(const PositionPool& pool)
	{
		std::vector<float> values;
		for (const Position& position : pool.GetComponents())
			values.push_back(position.x);
		return values;
	}

	// Every owner maps to its component's current address.
	void expectMapped(PositionPool& pool)
	{
		for (std::uint32_t i = 0; i < pool.GetComponents().Size(); ++i)
			EXPECT_EQ(pool.Get(pool.GetParentUIDs()[i]), &pool.GetComponents()[i]) << "index " << i;
	}
}

TEST(ComponentPoolTest, AttachAndAddOnAnExistingUidKeepTheAddressAndAnnounceNothing)
{
	PositionPool pool;
	fill(pool, 2);
	ChangeLog log;
	log.Attach(pool);
	BaseComponent* before = pool.Get(2);

	pool.Get(2)->Cast<Position>().y = 5.0f;
	BaseComponent& reset = pool.Attach(2);
	EXPECT_EQ(&reset, before);
	EXPECT_EQ(reset.Cast<Position>().x, 0.0f);

	Position value;
	value.x = 7.0f;
	BaseComponent& added = pool.Add(2, value);
	EXPECT_EQ(&added, before);
	EXPECT_EQ(added.Cast<Position>().x, 7.0f);
	EXPECT_EQ(pool.GetComponents().Size(), 2u);
	EXPECT_EQ(log.calls, 0);
}

TEST(ComponentPoolTest, StorageMovesAreAnnouncedOnceAndOnlyWhenSomethingMoved)
{
	struct Case
	{
		const char* name;
		int filled;                // components 1..filled before the step
		int step;                  // 0 add uid 99, else remove that uid
		int expectedCalls;
		std::vector<int> expectedOwners;
	};
	// Capacities grow in powers of two: 4 components fill the array.
	const Case cases[] = {
		{"first component of an empty pool", 0, 0, 0, {99}},
		{"append with spare capacity", 3, 0, 0, {1, 2, 3, 99}},
		{"append to a full array", 4, 0, 1, {1, 2, 3, 4, 99}},
		{"remove the last", 3, -3, 0, {1, 2}},
		{"remove a middle one", 3, -2, 1, {1, 3}},
		{"remove a uid without entry", 3, -7, 0, {1, 2, 3}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		PositionPool pool;
		fill(pool, c.filled);
		ChangeLog log;
		log.watchedUid = 99;
		log.Attach(pool);
		if (c.step == 0)
			pool.Attach(99);
		else
			pool.Remove(-c.step);
		EXPECT_EQ(log.calls, c.expectedCalls);
		// The new UID is entered after the growth was announced.
		for (bool present : log.watchedPresent)
			EXPECT_FALSE(present);
		EXPECT_EQ(owners(pool), c.expectedOwners);
		expectMapped(pool);
	}
}

TEST(ComponentPoolTest, RemovalKeepsTheOrderOfTheRest)
{
	PositionPool pool;
	fill(pool, 4);
	pool.Remove(2);
	EXPECT_EQ(xs(pool), (std::vector<float>{10.0f, 30.0f, 40.0f}));
	EXPECT_FALSE(pool.Has(2));
}

TEST(ComponentPoolTest, ReferenceEntriesAreFoundButNotOwned)
{
	PositionPool staging;
	fill(staging, 1);
	PositionPool pool;
	fill(pool, 1);
	pool.AddReference(50, *staging.Get(1));

	EXPECT_TRUE(pool.Has(50));
	EXPECT_EQ(pool.Get(50), staging.Get(1));
	EXPECT_EQ(owners(pool), (std::vector<int>{1}));

	const sys::Pointer<BaseComponentPool> clone = pool.Clone();
	EXPECT_FALSE(clone->Has(50));
	EXPECT_TRUE(clone->Has(1));
	EXPECT_NE(clone->Get(1), pool.Get(1));

	Position other;
	pool.UpdateReference(50, &other);
	EXPECT_EQ(pool.Get(50), &other);
	pool.RemoveReference(50);
	EXPECT_FALSE(pool.Has(50));

	pool.AddReference(50, *staging.Get(1));
	pool.Clear();
	EXPECT_FALSE(pool.Has(50));
	EXPECT_FALSE(pool.Has(1));
	EXPECT_TRUE(pool.GetComponents().IsEmpty());
}

TEST(ComponentPoolTest, ClearKeepsCapacityAndAnnouncesNothing)
{
	PositionPool pool;
	fill(pool, 3);
	ChangeLog log;
	log.Attach(pool);
	pool.Clear();
	EXPECT_EQ(log.calls, 0);
	EXPECT_TRUE(pool.GetParentUIDs().IsEmpty());
	pool.Attach(8);
	EXPECT_EQ(log.calls, 0);
}

TEST(ComponentPoolTest, InsertMovesTheOtherPoolsComponentsIn)
{
	// Into an empty pool: the other's array is taken, nothing moves.
	{
		PositionPool source;
		fill(source, 3);
		const BaseComponent* address = source.Get(2);
		PositionPool pool;
		ChangeLog log;
		log.Attach(pool);
		pool.Insert(std::move(source));
		EXPECT_EQ(pool.Get(2), address);
		EXPECT_EQ(owners(pool), (std::vector<int>{1, 2, 3}));
		EXPECT_EQ(log.calls, 0);
		expectMapped(pool);
	}
	// Into an empty pool holding a reference entry of another count: the
	// reference stays and the taken components are entered.
	{
		PositionPool staging;
		fill(staging, 1);
		PositionPool source;
		fill(source, 2);
		PositionPool pool;
		pool.AddReference(77, *staging.Get(1));
		pool.Insert(std::move(source));
		EXPECT_EQ(pool.Get(77), staging.Get(1));
		expectMapped(pool);
	}
	// Into a non-empty pool: reserved once, one announcement on growth, and
	// a reference entry of a taken UID becomes an ordinary entry.
	{
		PositionPool staging;
		fill(staging, 1);
		PositionPool source;
		for (int uid : {5, 6})
			source.Attach(uid).Cast<Position>().x = float(uid);
		PositionPool pool;
		fill(pool, 1);
		pool.AddReference(6, *staging.Get(1));
		ChangeLog log;
		log.Attach(pool);
		pool.Insert(std::move(source));
		EXPECT_EQ(log.calls, 1);
		EXPECT_EQ(owners(pool), (std::vector<int>{1, 5, 6}));
		EXPECT_EQ(pool.GetComponents().Size(), 3u);
		expectMapped(pool);
	}
	// An empty other pool changes nothing.
	{
		PositionPool pool;
		fill(pool, 2);
		PositionPool empty;
		pool.Insert(std::move(empty));
		EXPECT_EQ(owners(pool), (std::vector<int>{1, 2}));
	}
}

TEST(ComponentPoolTest, ReplaceEntityMakesTheTargetsComponentsTheSources)
{
	EntityPool pool;
	pool.SetComponentPoolGroup();
	pool.InsertEntity(u"Source").first->SetUID(1);
	pool.InsertEntity(u"Target").first->SetUID(2);
	Entity& sourceRecord = pool.GetEntity(0);
	Entity& target = pool.GetEntity(1);

	sourceRecord.AttachComponent(Position::GetStaticType()).Cast<Position>().x = 3.0f;
	sourceRecord.AttachComponent(Health::GetStaticType()).Cast<Health>().value = 40;
	target.AttachComponent(Health::GetStaticType()).Cast<Health>().value = 90;
	target.AttachComponent(Sprite::GetStaticType());
	const BaseComponent* targetHealth = target.GetComponent(Health::GetStaticType());

	pool.ReplaceEntity(target, sourceRecord);

	ASSERT_NE(target.GetComponent(Position::GetStaticType()), nullptr);
	EXPECT_EQ(target.GetComponent(Position::GetStaticType())->Cast<Position>().x, 3.0f);
	EXPECT_NE(target.GetComponent(Position::GetStaticType()), sourceRecord.GetComponent(Position::GetStaticType()));
	EXPECT_EQ(target.GetComponent(Health::GetStaticType()), targetHealth);
	EXPECT_EQ(targetHealth->Cast<Health>().value, 40);
	EXPECT_EQ(target.GetComponent(Sprite::GetStaticType()), nullptr);
}

TEST(ComponentPoolTest, ACopiedGroupWithoutDelegateIgnoresMoves)
{
	ComponentPoolGroup group;
	ComponentRegistry::FillComponentPool(group);
	int calls = 0;
	int* counter = &calls;
	group.SetChangeDelegate([counter](const BaseComponentPool&) { ++*counter; });
	ComponentPoolGroup copy(group);
	for (int uid = 1; uid <= 5; ++uid)
		copy.GetPool(Position::GetStaticType()).Attach(uid);
	EXPECT_EQ(calls, 0);
	for (int uid = 1; uid <= 5; ++uid)
		group.GetPool(Position::GetStaticType()).Attach(uid);
	EXPECT_GT(calls, 0);
}
