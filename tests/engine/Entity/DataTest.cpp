#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Entity/Data/DataPool.h"
#include "engine/Entity/Data/DataPoolGroup.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Spawn;
using vl::test::ecs::Tally;

namespace
{
	std::vector<int> counts(const EntityPool& pool)
	{
		std::vector<int> values;
		for (std::uint32_t i = 0; i < pool.GetNumEntities(); ++i)
			values.push_back(static_cast<const Tally&>(pool.GetData(i, Tally::GetStaticType())).count);
		return values;
	}

	// Appends entities whose Tally count is their UID.
	void addEntities(EntityPool& pool, std::vector<int> uids)
	{
		for (int uid : uids)
		{
			Entity& entity = *pool.InsertEntity(u"E").first;
			entity.SetUID(uid);
			pool.GetData<Tally>(entity).count = uid;
		}
	}

	void expectParallel(const EntityPool& pool)
	{
		const DataPoolGroup& group = pool.GetDataPools();
		for (std::uint8_t type = 0; type < group.GetNumPools(); ++type)
			EXPECT_EQ(group.GetPool(type).GetSize(), pool.GetNumEntities()) << "data type " << int(type);
	}
}

TEST(DataRegistryTest, RegistersInOrderWithSpawnEntries)
{
	EXPECT_EQ(Spawn::GetStaticType(), Tally::GetStaticType() + 1);
	EXPECT_EQ(DataRegistry::GetDataID(u"Tally"), Tally::GetStaticType());
	EXPECT_EQ(DataRegistry::GetDataID(u"Tal"), BaseData::INVALID_TYPE);
	EXPECT_EQ(DataRegistry::GetDataID(u""), BaseData::INVALID_TYPE);
	EXPECT_EQ(DataRegistry::GetDeclaration(u"Nope"), nullptr);
	EXPECT_EQ(DataRegistry::GetDeclaration(u"Spawn"), &Spawn::GetStaticDeclaration());
	EXPECT_EQ(DataRegistry::GetName(Spawn::GetStaticType()), sys::WStringView(u"Spawn"));
	EXPECT_EQ(Spawn::GetStaticDeclaration().GetID(), Spawn::GetStaticType());

	// Tally has no spawn entries and fired nothing; Spawn added two and fired once.
	const auto spawn = DataRegistry::GetSpawnAttributes();
	ASSERT_EQ(spawn.Size(), 2);
	EXPECT_EQ(spawn[0].first, Spawn::GetStaticType());
	EXPECT_EQ(spawn[0].second.get().GetName(), sys::WStringView(u"Speed"));
	EXPECT_EQ(spawn[1].second.get().GetName(), sys::WStringView(u"Lives"));
	EXPECT_EQ(vl::test::ecs::spawnSignalCount(), 1);

	const Tally record;
	EXPECT_EQ(record.GetType(), Tally::GetStaticType());
	EXPECT_EQ(&record.GetDeclaration(), &Tally::GetStaticDeclaration());
}

TEST(DataRegistryTest, RefusesATypeRegisteredTwice)
{
	const std::uint8_t before = DataRegistry::GetNumData();
	try
	{
		Tally::Register(u"Test\\Main");
		FAIL() << "registered twice";
	}
	catch (const VLRuntimeError& error)
	{
		EXPECT_NE(std::string(error.what()).find("Cannot register data type 'Tally'"), std::string::npos);
	}
	EXPECT_EQ(DataRegistry::GetNumData(), before);
	EXPECT_EQ(DataRegistry::GetSpawnAttributes().Size(), 2);
}

TEST(DataPoolTest, FillReplacesTheGroupsPools)
{
	DataPoolGroup group;
	EXPECT_TRUE(group.IsEmpty());
	DataRegistry::FillDataPool(group);
	group.AddEntity();
	DataRegistry::FillDataPool(group);
	ASSERT_EQ(group.GetNumPools(), DataRegistry::GetNumData());
	EXPECT_EQ(group.GetPool(Tally::GetStaticType()).GetSize(), 0u);
	group.AddEntity();
	EXPECT_EQ(group.GetPool(Spawn::GetStaticType()).Get(0).GetType(), Spawn::GetStaticType());
}

TEST(DataPoolTest, StaysParallelToTheRecords)
{
	EntityPool pool;
	pool.SetComponentPoolGroup();
	addEntities(pool, {1, 2, 3});
	expectParallel(pool);
	EXPECT_EQ(counts(pool), (std::vector<int>{1, 2, 3}));

	pool.RemoveEntity(pool.GetEntity(0));
	expectParallel(pool);
	EXPECT_EQ(counts(pool), (std::vector<int>{2, 3}));

	EntityPool other;
	other.SetComponentPoolGroup();
	addEntities(other, {7, 8});
	pool.Insert(std::move(other));
	expectParallel(pool);
	EXPECT_EQ(counts(pool), (std::vector<int>{2, 3, 7, 8}));

	// A merge into an empty pool takes the other's records whole.
	EntityPool empty;
	empty.SetComponentPoolGroup();
	EntityPool source;
	source.SetComponentPoolGroup();
	addEntities(source, {4});
	empty.Insert(std::move(source));
	EXPECT_EQ(counts(empty), (std::vector<int>{4}));
	expectParallel(empty);
}

TEST(DataPoolTest, CopiesAreIndependent)
{
	EntityPool pool;
	pool.SetComponentPoolGroup();
	addEntities(pool, {1, 2});
	pool.GetData<Tally>(pool.GetEntity(0)).label = u"a long label that does not fit any inline buffer";

	EntityPool copy(pool);
	copy.GetData<Tally>(copy.GetEntity(0)).count = 50;
	copy.GetData<Tally>(copy.GetEntity(0)).label = u"changed";
	EXPECT_EQ(counts(pool), (std::vector<int>{1, 2}));
	EXPECT_EQ(pool.GetData<Tally>(pool.GetEntity(0)).label, u"a long label that does not fit any inline buffer");

	EntityPool assigned;
	assigned.SetComponentPoolGroup();
	addEntities(assigned, {9});
	assigned = pool;
	assigned.GetData<Tally>(assigned.GetEntity(1)).count = 60;
	EXPECT_EQ(counts(assigned), (std::vector<int>{1, 60}));
	EXPECT_EQ(counts(pool), (std::vector<int>{1, 2}));
	expectParallel(assigned);
}

TEST(DataPoolTest, InsertDataMovesRecords)
{
	DataPool<Tally> pool;
	DataPool<Tally> empty;
	pool.AddEntity();
	pool.GetRecord(0).count = 1;
	pool.InsertData(std::move(empty));
	EXPECT_EQ(pool.GetSize(), 1u);

	DataPool<Tally> other;
	other.AddEntity();
	other.GetRecord(0).label = u"moved label that is long enough for the heap";
	pool.InsertData(std::move(other));
	ASSERT_EQ(pool.GetSize(), 2u);
	EXPECT_EQ(pool.GetRecord(1).label, u"moved label that is long enough for the heap");

	pool.Clear();
	EXPECT_EQ(pool.GetSize(), 0u);
}
