#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Core/Object.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityLogContext.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityScriptValues.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Game/Scene.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::HierarchyFixture;

namespace
{
	struct RefreshCounter
	{
		int calls = 0;
		static void Count(std::uint64_t context) { ++reinterpret_cast<RefreshCounter*>(context)->calls; }
		void Install(EntityState& state) { state.SetRefreshCallback(reinterpret_cast<std::uint64_t>(this), &Count); }
	};

	void expectAllFound(const EntityState& state)
	{
		for (const Entity& entity : state.GetEntities())
			EXPECT_EQ(state.GetEntityByUID(entity.GetUID()), &entity) << "uid " << entity.GetUID();
	}
}

TEST(EntityStateTest, FindsEveryEntityByUidWhileRecordsMove)
{
	EntityState state;
	state.SetComponentPoolGroup();
	for (int i = 0; i < 9; ++i)
		state.AppendEntityDirect(u"E", state.CreateNextUID());
	expectAllFound(state);
	state.RemoveEntity(*state.GetEntityByUID(0));
	state.RemoveEntityByUID(5);
	state.RemoveEntity(*state.GetEntityByUID(8));
	expectAllFound(state);
	EXPECT_EQ(state.GetEntityByUID(5), nullptr);
	EXPECT_EQ(state.GetPool().GetNumEntities(), 6u);
	EXPECT_EQ(state.GetEntityByUID(7), &state.GetPool().GetEntity(5));
}

TEST(EntityStateTest, CallsTheRefreshCallbackWhenRecordsWereAddedMovedOrRemoved)
{
	enum class Step { Append, Reserve, RemoveLast, RemoveFirst, AppendFull };
	struct Case
	{
		const char* name;
		Step step;
		int expectedCalls;
	};
	// The fixture state holds three records in an array of four.
	const Case cases[] = {
		{"append without reallocation", Step::Append, 1},
		{"reserve without reallocation", Step::Reserve, 0},
		{"remove the last record", Step::RemoveLast, 0},
		{"remove the first record", Step::RemoveFirst, 1},
		{"append with reallocation", Step::AppendFull, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EntityState state;
		state.SetComponentPoolGroup();
		for (int uid = 0; uid < 3; ++uid)
			state.AppendEntityDirect(u"E", uid);
		ASSERT_EQ(state.GetPool().GetCapacity(), 4u);
		RefreshCounter counter;
		counter.Install(state);
		switch (c.step)
		{
		case Step::Append: state.AppendEntityDirect(u"New", 10); break;
		case Step::Reserve: state.ReserveAdd(1); break;
		case Step::RemoveLast: state.RemoveEntityByUID(2); break;
		case Step::RemoveFirst: state.RemoveEntityByUID(0); break;
		case Step::AppendFull:
			state.AppendEntityDirect(u"New", 10);
			counter.calls = 0;
			state.AppendEntityDirect(u"New", 11);
			break;
		}
		EXPECT_EQ(counter.calls, c.expectedCalls);
		expectAllFound(state);
	}
}

TEST(EntityStateTest, HandsOutUids)
{
	EntityState state;
	EXPECT_EQ(state.CreateNextTempUID(), -1);
	EXPECT_EQ(state.CreateNextTempUID(), -2);
	EXPECT_EQ(fromTempUid(-2), 1u);
	EXPECT_EQ(state.CreateNextUID(), 0);
	EXPECT_EQ(state.CreateNextUID(), 1);
	EXPECT_EQ(state.GetTempUID(), 2u);
	state.Clear();
	EXPECT_EQ(state.CreateNextTempUID(), -1);
}

TEST(EntityStateTest, ACopiedStateResolvesItsHandlesInItself)
{
	HierarchyFixture f;
	for (int uid = 0; uid < 4; ++uid)
		f.Add(uid);
	ASSERT_TRUE(f.Attach(0, 1));
	ASSERT_TRUE(f.Attach(1, 2));
	f.Record(0).AddComposite(f.Handle(3));
	RefreshCounter counter;
	counter.Install(f.state);

	const EntityState copy(f.state);
	expectAllFound(copy);
	const auto recordIn = [](const EntityState& state, int uid) -> ParentData&
	{
		Entity& entity = *state.GetEntityByUID(uid);
		return entity.GetPool().GetData<ParentData>(entity);
	};
	EXPECT_EQ(recordIn(copy, 1).GetParent(), copy.GetEntityByUID(0));
	EXPECT_EQ(recordIn(copy, 1).GetChild(0), copy.GetEntityByUID(2));
	EXPECT_EQ(recordIn(copy, 2).GetSelfHandle().Get(), copy.GetEntityByUID(2));
	EXPECT_EQ(recordIn(copy, 3).GetCompositeRoot(), copy.GetEntityByUID(0));
	EXPECT_EQ(recordIn(copy, 0).GetComposite(0).Get(), copy.GetEntityByUID(3));
	// The source's records still resolve in the source.
	EXPECT_EQ(f.Record(1).GetParent(), f.state.GetEntityByUID(0));

	// Assignment re-points as well and keeps the target's own callback.
	EntityState assigned;
	RefreshCounter assignedCounter;
	assignedCounter.Install(assigned);
	assigned = copy;
	EXPECT_EQ(recordIn(assigned, 3).GetCompositeRoot(), assigned.GetEntityByUID(0));
	assigned.AppendEntityDirect(u"New", 9);
	EXPECT_EQ(assignedCounter.calls, 1);
	EXPECT_EQ(counter.calls, 0);

	EntityState moved(std::move(assigned));
	EXPECT_EQ(recordIn(moved, 1).GetParent(), moved.GetEntityByUID(0));
	EXPECT_EQ(assigned.GetUID(), 0u);
}

TEST(EntityStateTest, HandlesResolveInTheirState)
{
	HierarchyFixture a;
	HierarchyFixture b;
	a.Add(5);
	a.Add(7);
	b.Add(5);

	const EntityHandle empty;
	EXPECT_FALSE(empty.IsValidHandle());
	EXPECT_EQ(empty.Get(), nullptr);
	EXPECT_FALSE(empty);

	const EntityHandle unknown = a.state.GetEntityHandle(99);
	EXPECT_TRUE(unknown.IsValidHandle());
	EXPECT_EQ(unknown.Get(), nullptr);

	const EntityHandle inA = a.state.GetEntityHandle(5);
	const EntityHandle inB = b.state.GetEntityHandle(5);
	EXPECT_NE(inA, inB);
	EXPECT_EQ(inA.Get(), &a.Get(5));
	EXPECT_EQ(inB.Get(), &b.Get(5));
	EXPECT_TRUE(inA == a.Get(5));

	EXPECT_TRUE(inA < a.state.GetEntityHandle(7));
	EXPECT_FALSE(a.state.GetEntityHandle(7) < inA);
	EXPECT_NE(inA < inB, inB < inA);
	const std::set<EntityHandle> keys{inA, inB, a.state.GetEntityHandle(7)};
	EXPECT_EQ(keys.size(), 3u);

	EntityHandle source = inA;
	const EntityHandle taken(std::move(source));
	EXPECT_EQ(taken, inA);
	EXPECT_FALSE(source.IsValidHandle());
	EXPECT_EQ(source.GetUID(), EntityHandle::INVALID_UID);
}

TEST(EntityReferenceTest, KeysSubTypesAndValidity)
{
	game::Scene scene(u"Harbour", u"Scenes/Harbour");
	scene.SetUID(0x1234);
	EntityReference* reference = new EntityReference(12, &scene);
	reference->AddRef();
	EXPECT_EQ(reference->ToKey(), u"0000000000001234::12");
	EXPECT_EQ(EntityReference(-3, &scene).ToKey(), u"0000000000001234::-3");
	EXPECT_EQ(reference->GetSubType(), 0xFFFF);
	reference->StoreSubType(3, false);
	EXPECT_EQ(reference->GetSubType(), 3);
	EXPECT_TRUE(*reference == EntityReference(12, &scene));
	EXPECT_FALSE(*reference == EntityReference(12, nullptr));

	const EntityReference none;
	EXPECT_EQ(none.GetUID(), 2147483647);
	EXPECT_EQ(none.GetSubType(), 0xFFFF);
	EXPECT_FALSE(none.IsValid());
	EXPECT_EQ(none.GetRuntimeObject(), nullptr);

	// As an object: valid only while it holds its entity; sharing is counted.
	core::Object object = core::ObjectHelper<EntityReference>::MakeObject(reference);
	EXPECT_FALSE(object.IsValid());
	HierarchyFixture f;
	reference->SetOwnedObject(&f.Add(12));
	EXPECT_TRUE(object.IsValid());
	EXPECT_EQ(object.GetDynamicSubType(), 3);
	object.AddRef();
	EXPECT_EQ(reference->NumRefs(), 2u);
	object.Release();
	EXPECT_EQ(reference->NumRefs(), 1u);
	reference->Release();

	// The entity package tells the script model, whose variables of this type are volatile.
	EXPECT_EQ(event::getEntityReferenceObjectType(), core::ObjectHelper<EntityReference>::GetStaticType());
}

TEST(EntityLogContextTest, NamesTheEntityAndItsScene)
{
	game::Scene scene(u"Harbour", u"Scenes/Harbour");
	scene.SetUID(77);
	const EntityReference withScene(4, &scene);
	const EntityReference withoutScene(5, nullptr);
	EXPECT_EQ(EntityLogContext(withScene).GetSceneUID(), 77u);
	EXPECT_EQ(EntityLogContext(withoutScene).GetSceneUID(), ~std::uint64_t(0));
	EXPECT_EQ(EntityLogContext(withoutScene).GetUID(), 5);

	HierarchyFixture f;
	Entity& entity = f.Add(9);
	const EntityLogContext noReference(entity);
	EXPECT_EQ(noReference.GetUID(), 9);
	EXPECT_EQ(noReference.GetSceneUID(), ~std::uint64_t(0));
	entity.StoreReference(withScene);
	EXPECT_EQ(EntityLogContext(entity).GetUID(), 4);
	EXPECT_EQ(EntityLogContext(entity).GetSceneUID(), 77u);

	const sys::LogContext shared(new EntityLogContext(1, 2));
	EXPECT_EQ(shared->GetDynamicType(), EntityLogContext::GetStaticType());
}

TEST(EntityReferenceTest, ScriptValuesAreCountedAndCompareByTheEntityTheyName)
{
	registerEntityScriptValues();
	const event::ObjectBytecodeRegistry::Entry& entry = event::ObjectBytecodeRegistry::GetEntry(core::ObjectHelper<EntityReference>::GetStaticType());
	ASSERT_TRUE(entry.m_refCountable);
	EXPECT_TRUE(entry.m_indirectType);
	EXPECT_EQ(entry.m_name, sys::WStringView(u"Entity"));

	game::Scene scene(u"Harbour", u"Scenes/Harbour");
	sys::SharedPtr<EntityReference> first(new EntityReference(12, &scene));
	sys::SharedPtr<EntityReference> twin(new EntityReference(12, &scene));
	sys::SharedPtr<EntityReference> other(new EntityReference(13, &scene));

	// A slot that takes a value holds a count of it until it is released or overwritten.
	void* slot = nullptr;
	entry.m_initCopy(&slot, first.Get());
	EXPECT_EQ(first->NumRefs(), 2u);
	entry.m_assign(&slot, other.Get());
	EXPECT_EQ(first->NumRefs(), 1u);
	EXPECT_EQ(other->NumRefs(), 2u);
	entry.m_releaseVariable(&slot);
	EXPECT_EQ(other->NumRefs(), 1u);

	struct Row
	{
		const void* a;
		const void* b;
		bool equal;
	};
	for (const Row& row : {Row{first.Get(), first.Get(), true}, Row{first.Get(), twin.Get(), true}, Row{first.Get(), other.Get(), false},
			 Row{first.Get(), nullptr, false}, Row{nullptr, nullptr, true}})
		EXPECT_EQ(entry.m_equals(row.a, row.b), row.equal);
	void* const left[] = {first.Get(), other.Get()};
	void* const right[] = {twin.Get(), other.Get()};
	void* const swapped[] = {other.Get(), twin.Get()};
	EXPECT_TRUE(entry.m_arrayEquals({left, 2}, {right, 2}));
	EXPECT_FALSE(entry.m_arrayEquals({left, 2}, {swapped, 2}));

	// Valid only while the reference holds its entity.
	EXPECT_FALSE(entry.m_isValidPointer(nullptr));
	EXPECT_FALSE(entry.m_isValidPointer(first.Get()));
	HierarchyFixture f;
	first->SetOwnedObject(&f.Add(12));
	EXPECT_TRUE(entry.m_isValidPointer(first.Get()));
	first->SetOwnedObject(nullptr);
}
