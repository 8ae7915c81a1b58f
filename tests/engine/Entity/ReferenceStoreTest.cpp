// The table of shared entity and composite references of a scene.

#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Prefab/ReferenceStore.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "sdk/System/Exception.h"
#include "tests/engine/Entity/EntityTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vl;
using namespace vl::ecs;

TEST(ReferenceStoreTest, OneReferencePerUidSharedWithCopies)
{
	ReferenceStore store;
	EntityReference* first = store.GetOrCreate(4, nullptr).Get();
	EXPECT_EQ(store.GetOrCreate(4, nullptr).Get(), first);
	EXPECT_EQ(first->NumRefs(), 1u);
	EXPECT_EQ(first->GetUID(), 4);
	EXPECT_EQ(store.TryGetReference(5), nullptr);

	ReferenceStore copy;
	copy = store;
	EXPECT_EQ(copy.TryGetReference(4), first);
	EXPECT_EQ(first->NumRefs(), 2u);

	// A reference held elsewhere outlives its entry.
	sys::SharedPtr<EntityReference> held(first);
	EntityState state;
	state.SetComponentPoolGroup();
	Entity& entity = state.AppendEntityDirect(u"E", 4);
	EXPECT_TRUE(store.Remove(entity));
	EXPECT_FALSE(store.Remove(entity));
	EXPECT_EQ(held->NumRefs(), 2u);
}

TEST(ReferenceStoreTest, AddEntityStoresTheReferenceSubTypeAndTemporaryOwner)
{
	EntityState state;
	state.SetComponentPoolGroup();
	ReferenceStore store;
	Entity& plain = state.AppendEntityDirect(u"Plain", 1);
	EntityReference& plainReference = store.AddEntity(plain, nullptr);
	EXPECT_EQ(plainReference.GetSubType(), 0xFFFF);
	EXPECT_EQ(plainReference.GetOwnedObject(), nullptr);
	EXPECT_EQ(plain.TryGetReference(), &plainReference);

	sys::SharedPtr<Prefab> prefab = vl::test::ecs::makeTestPrefab(u"Crate");
	Entity& temporary = state.AppendEntityDirect(u"Temp", -1);
	temporary.SetPrefab(prefab.Get());
	EntityReference& temporaryReference = store.AddEntity(temporary, nullptr);
	EXPECT_EQ(temporaryReference.GetSubType(), prefab->GetSubType());
	EXPECT_NE(prefab->GetSubType(), 0xFFFF);
	EXPECT_EQ(temporaryReference.GetOwnedObject(), &temporary);
}

TEST(ReferenceStoreTest, CompositeReferencesPerEntity)
{
	ReferenceStore store;
	EXPECT_EQ(store.GetCompositeReference(3, 1), nullptr);
	EXPECT_THROW(store.AddComposite(1, 3), std::out_of_range);
	EXPECT_EQ(store.Size(), 0u);

	store.GetOrCreate(1, nullptr);
	CompositeReference* made = store.GetCompositeReference(3, 1);
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->GetUID(), 3u);
	EXPECT_EQ(store.GetCompositeReference(3, 1), made);

	CompositeReference& added = store.AddComposite(1, 9);
	CompositeReference& again = store.AddComposite(1, 9);
	EXPECT_NE(&added, &again);
	EXPECT_EQ(added.GetUID(), 9u);
	EXPECT_EQ(store.GetCompositeReference(9, 1), &added);

	for (std::uint32_t uid = 100; store.Find(1)->composites.Size() < ReferenceStore::Entry::MAX_COMPOSITES; ++uid)
		store.AddComposite(1, uid);
	EXPECT_THROW(store.AddComposite(1, 7), VLRuntimeError);
	EXPECT_EQ(store.GetCompositeReference(7, 1), nullptr);
}
