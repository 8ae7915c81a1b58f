#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Entity/Data/BaseComponentPool.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Health;
using vl::test::ecs::Position;
using vl::test::ecs::Tally;

namespace
{
	EntityPool makePool(int count)
	{
		EntityPool pool;
		pool.SetComponentPoolGroup();
		for (int uid = 0; uid < count; ++uid)
		{
			Entity& entity = *pool.InsertEntity(u"E").first;
			entity.SetUID(uid);
			entity.AttachComponent(Health::GetStaticType()).Cast<Health>().value = uid;
		}
		return pool;
	}

	std::vector<int> uids(const EntityPool& pool)
	{
		std::vector<int> values;
		for (const Entity& entity : pool.GetEntities())
			values.push_back(entity.GetUID());
		return values;
	}
}

TEST(EntityPoolTest, ReportsTheFirstChangedIndex)
{
	enum class Step { Append, RemoveLast, RemoveFirst, ReserveNothing, InsertEmpty };
	struct Case
	{
		const char* name;
		int filled;
		Step step;
		std::uint32_t expected;
		std::vector<int> expectedUids;
	};
	// Four records fill the array (capacities are powers of two).
	const Case cases[] = {
		{"append to a full array", 4, Step::Append, 0, {0, 1, 2, 3, 100}},
		{"append with spare capacity", 3, Step::Append, 3, {0, 1, 2, 100}},
		{"remove the last", 3, Step::RemoveLast, 2, {0, 1}},
		{"remove the first", 3, Step::RemoveFirst, 0, {1, 2}},
		{"reserve for no records", 3, Step::ReserveNothing, 3, {0, 1, 2}},
		{"merge an empty pool", 3, Step::InsertEmpty, 3, {0, 1, 2}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EntityPool pool = makePool(c.filled);
		const std::uint32_t capacity = pool.GetCapacity();
		std::uint32_t first = 0;
		switch (c.step)
		{
		case Step::Append:
		{
			auto [entity, changed] = pool.InsertEntity(u"New");
			entity->SetUID(100);
			first = changed;
			break;
		}
		case Step::RemoveLast: first = pool.RemoveEntity(pool.GetEntity(pool.GetNumEntities() - 1)); break;
		case Step::RemoveFirst: first = pool.RemoveEntity(pool.GetEntity(0)); break;
		case Step::ReserveNothing:
			first = pool.ReserveAdd(0);
			EXPECT_EQ(pool.GetCapacity(), capacity);
			break;
		case Step::InsertEmpty:
		{
			EntityPool empty;
			empty.SetComponentPoolGroup();
			first = pool.Insert(std::move(empty));
			break;
		}
		}
		EXPECT_EQ(first, c.expected);
		EXPECT_EQ(uids(pool), c.expectedUids);
		for (const Entity& entity : pool.GetEntities())
		{
			EXPECT_EQ(&entity.GetPool(), &pool);
			EXPECT_EQ(pool.GetData<Tally>(entity).GetType(), Tally::GetStaticType());
		}
	}
}

TEST(EntityPoolTest, CopiesARecordOfTheSameFullPool)
{
	EntityPool pool = makePool(4);
	ASSERT_EQ(pool.GetNumEntities(), pool.GetCapacity());
	Entity& source = pool.GetEntity(2);
	source.SetActive(false);
	source.SetPendingActivation(true);
	pool.GetData<Tally>(source).count = 42;

	auto [copy, first] = pool.InsertEntity(77, source);
	EXPECT_EQ(first, 0u);
	EXPECT_EQ(copy->GetUID(), 77);
	EXPECT_EQ(copy->GetName(), sys::WStringView(u"E"));
	EXPECT_FALSE(copy->IsActiveSelf());
	EXPECT_FALSE(copy->IsPendingActivation());
	EXPECT_EQ(copy->GetMask(), pool.GetEntity(2).GetMask());
	EXPECT_EQ(pool.GetData<Tally>(*copy).count, 42);
	ASSERT_NE(copy->GetComponent(Health::GetStaticType()), nullptr);
	EXPECT_EQ(copy->GetComponent(Health::GetStaticType())->Cast<Health>().value, 2);
	EXPECT_NE(copy->GetComponent(Health::GetStaticType()), pool.GetEntity(2).GetComponent(Health::GetStaticType()));
}

TEST(EntityPoolTest, ACopiedRecordHasNoReference)
{
	EntityPool pool = makePool(1);
	// Any address will do: the record only stores it.
	alignas(8) static unsigned char referenceStorage[64];
	const EntityReference& reference = *reinterpret_cast<const EntityReference*>(referenceStorage);
	pool.GetEntity(0).StoreReference(reference);

	EntityPool other;
	other.SetComponentPoolGroup();
	Entity& copy = *other.InsertEntity(5, pool.GetEntity(0)).first;
	EXPECT_EQ(copy.TryGetReference(), nullptr);
	EXPECT_EQ(pool.GetEntity(0).TryGetReference(), &reference);
	EXPECT_TRUE(other.IsContained(copy));
	EXPECT_FALSE(pool.IsContained(copy));

	// A merge keeps references and UIDs.
	EntityPool merged;
	merged.SetComponentPoolGroup();
	merged.Insert(std::move(pool));
	EXPECT_EQ(merged.GetEntity(0).TryGetReference(), &reference);
	EXPECT_EQ(merged.GetEntity(0).GetComponent(Health::GetStaticType())->Cast<Health>().value, 0);
	EXPECT_EQ(&merged.GetEntity(0).GetPool(), &merged);
}

TEST(EntityPoolTest, ClearKeepsPoolsAndCapacity)
{
	EntityPool pool = makePool(3);
	const std::uint32_t capacity = pool.GetCapacity();
	pool.Clear();
	EXPECT_TRUE(pool.IsEmpty());
	EXPECT_EQ(pool.GetCapacity(), capacity);
	EXPECT_FALSE(pool.GetComponentPools().IsEmpty());
	EXPECT_FALSE(pool.GetDataPools().IsEmpty());
	EXPECT_TRUE(pool.GetComponentPool(Health::GetStaticType()).GetParentUIDs().IsEmpty());
	EXPECT_EQ(pool.GetDataPools().GetPool(Tally::GetStaticType()).GetSize(), 0u);
}

TEST(EntityPoolTest, ComponentMovesReachThePoolChangeDelegateAlsoAfterAMove)
{
	std::vector<int> changed;
	std::vector<int>* log = &changed;
	EntityPool source = makePool(0);
	source.SetPoolChangeDelegate([log](const BaseComponentPool& pool) { log->push_back(pool.GetType()); });
	EntityPool pool(std::move(source));
	for (int uid = 0; uid < 3; ++uid)
		pool.AttachComponent(uid, Position::GetStaticType());
	EXPECT_EQ(changed, (std::vector<int>{Position::GetStaticType(), Position::GetStaticType()}));

	// A copy starts unbound.
	EntityPool copy(pool);
	changed.clear();
	for (int uid = 3; uid < 9; ++uid)
		copy.AttachComponent(uid, Position::GetStaticType());
	EXPECT_TRUE(changed.empty());
}
