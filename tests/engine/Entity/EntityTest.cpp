#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Entity/Data/BaseComponentPool.h"
#include "engine/Entity/Data/PrefabComponent.h"
#include "engine/Entity/Log.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "engine/Entity/Runtime/EntityString.h"
#include "engine/Event/Runtime/NullRefException.h"
#include "sdk/System/StringConversion.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Health;
using vl::test::ecs::makeTestPrefab;
using vl::test::ecs::Position;
using vl::test::ecs::Sprite;
using vl::test::ecs::Tally;

namespace
{
	struct Fixture
	{
		EntityPool pool;
		Fixture() { pool.SetComponentPoolGroup(); }
		Entity& Add(int uid, const char16_t* name = u"E")
		{
			Entity& entity = *pool.InsertEntity(name).first;
			entity.SetUID(uid);
			return entity;
		}
	};
}

TEST(EntityTest, ANewRecordHasItsDefaults)
{
	Fixture f;
	const Entity& entity = *f.pool.InsertEntity(u"Door").first;
	EXPECT_EQ(entity.GetUID(), 2147483647);
	EXPECT_FALSE(entity.IsTemporary());
	EXPECT_FALSE(entity.IsStarted());
	EXPECT_TRUE(entity.IsActive());
	EXPECT_TRUE(entity.IsActiveWorld());
	EXPECT_TRUE(entity.CanSerialize());
	EXPECT_EQ(entity.GetSerialization(), Serialization::CurrentScene);
	EXPECT_EQ(entity.GetSubType(), 0xFFFF);
	EXPECT_EQ(entity.GetMask(), 0u);
	EXPECT_EQ(entity.TryGetReference(), nullptr);
	EXPECT_EQ(entity.GetPrefab(), nullptr);
	EXPECT_EQ(entity.GetName(), sys::WStringView(u"Door"));
}

TEST(EntityTest, LifecycleAndActivityFlags)
{
	Fixture f;
	Entity& entity = f.Add(1);
	entity._SetParentActive(false);
	EXPECT_TRUE(entity.IsActiveSelf());
	EXPECT_FALSE(entity.IsActive());
	entity._SetParentActive(true);
	entity.MarkStarted();
	entity.MarkRemoved();
	EXPECT_TRUE(entity.IsStarted());
	EXPECT_TRUE(entity.IsPendingRemoval());
	EXPECT_TRUE(entity.IsActive());
	EXPECT_FALSE(entity.IsActiveWorld());
	EXPECT_TRUE(isTemporary(-1));
	EXPECT_FALSE(isTemporary(0));
	EXPECT_EQ(fromTempUid(-1), 0u);
	EXPECT_EQ(fromTempUid(-2), 1u);
}

TEST(EntityTest, ComponentMaskFollowsAttachActivateAndDetach)
{
	Fixture f;
	Entity& entity = f.Add(1);
	const std::uint8_t health = Health::GetStaticType();
	const std::uint8_t sprite = Sprite::GetStaticType();

	entity.ActivateComponent(health);
	EXPECT_EQ(entity.GetMask(), 0u);

	entity.AttachComponent(health);
	EXPECT_TRUE(entity.IsComponentActive(health));
	entity.DeactivateComponent(health);
	EXPECT_FALSE(entity.IsComponentActive(health));
	EXPECT_TRUE(entity.HasComponent(health));
	EXPECT_NE(entity.GetComponent(health), nullptr);
	entity.SetComponentActive(health, true);
	EXPECT_TRUE(entity.IsComponentActive(health));

	Health value;
	value.value = 7;
	EXPECT_EQ(entity.AttachComponent(value).Cast<Health>().value, 7);

	entity.AttachComponent(sprite);
	std::vector<int> types;
	for (const BaseComponent& component : entity.GetComponents())
		types.push_back(component.GetDynamicType());
	EXPECT_EQ(types, (std::vector<int>{health, sprite}));

	entity.DetachComponent(Position::GetStaticType());
	EXPECT_EQ(entity.GetMask(), (std::uint64_t(1) << health) | (std::uint64_t(1) << sprite));
	entity.DetachComponent(sprite);
	EXPECT_FALSE(entity.IsComponentActive(sprite));
	EXPECT_FALSE(entity.HasComponent(sprite));
}

TEST(EntityTest, AssignCopiesContentButKeepsIdentity)
{
	Fixture f;
	Prefab* targetPrefab = makeTestPrefab(u"Crate").Get();
	Prefab* sourcePrefab = makeTestPrefab(u"Barrel").Get();
	alignas(8) static unsigned char referenceStorage[64];
	const EntityReference& reference = *reinterpret_cast<const EntityReference*>(referenceStorage);

	f.Add(1, u"Source");
	f.Add(2, u"Target");
	Entity& source = f.pool.GetEntity(0);
	Entity& target = f.pool.GetEntity(1);
	source.SetPrefab(sourcePrefab);
	source.SetActive(false);
	source.SetSerialization(Serialization::Global);
	source.MarkPooled();
	source.AttachComponent(Health::GetStaticType()).Cast<Health>().value = 12;
	f.pool.GetData<Tally>(source).count = 9;
	target.SetPrefab(targetPrefab);
	target.MarkStarted();
	target.StoreReference(reference);
	target.AttachComponent(Sprite::GetStaticType());

	target.Assign(source);
	EXPECT_EQ(target.GetUID(), 2);
	EXPECT_TRUE(target.IsStarted());
	EXPECT_EQ(target.TryGetReference(), &reference);
	EXPECT_EQ(target.GetPrefab(), targetPrefab);
	EXPECT_EQ(target.GetSubType(), targetPrefab->GetSubType());
	EXPECT_NE(target.GetSubType(), sourcePrefab->GetSubType());
	EXPECT_EQ(target.GetName(), sys::WStringView(u"Target"));
	EXPECT_FALSE(target.IsActiveSelf());
	EXPECT_EQ(target.GetSerialization(), Serialization::Global);
	EXPECT_TRUE(target.IsPooled());
	EXPECT_EQ(target.GetMask(), source.GetMask());
	EXPECT_EQ(target.GetComponent(Health::GetStaticType())->Cast<Health>().value, 12);
	EXPECT_FALSE(target.HasComponent(Sprite::GetStaticType()));
	EXPECT_EQ(f.pool.GetData<Tally>(target).count, 9);
}

TEST(EntityTest, CopiesShareThePrefabAndDropTheirCount)
{
	const sys::SharedPtr<Prefab> holder = makeTestPrefab(u"Crate");
	Prefab* prefab = holder.Get();
	const unsigned int before = prefab->NumRefs();
	{
		Fixture f;
		Entity& entity = f.Add(1);
		entity.SetPrefab(prefab);
		entity.SetPrefab(prefab);
		EXPECT_EQ(prefab->NumRefs(), before + 1);
		EntityPool other;
		other.SetComponentPoolGroup();
		Entity& copy = *other.InsertEntity(3, entity).first;
		EXPECT_EQ(copy.GetPrefab(), prefab);
		EXPECT_EQ(prefab->NumRefs(), before + 2);
	}
	EXPECT_EQ(prefab->NumRefs(), before);
}

TEST(EntityTest, InheritanceFollowsThePrefabChain)
{
	const sys::SharedPtr<Prefab> base = makeTestPrefab(u"Base");
	const sys::SharedPtr<Prefab> derived = makeTestPrefab(u"Derived", base.Get());
	const sys::SharedPtr<Prefab> unrelated = makeTestPrefab(u"Other");
	Fixture f;
	f.Add(1);
	Entity& made = f.Add(2);
	made.SetPrefab(derived.Get());
	Entity& first = f.pool.GetEntity(0);

	EXPECT_TRUE(checkEntityInheritance(made, *base));
	EXPECT_TRUE(checkEntityInheritance(made, *derived));
	EXPECT_FALSE(checkEntityInheritance(made, *unrelated));
	EXPECT_FALSE(checkEntityInheritance(first, *base));
	EXPECT_FALSE(checkEntityInheritance(nullptr, base.Get()));
	EXPECT_TRUE(checkEntityInheritance(&first, nullptr));
}

TEST(EntityTest, MissingComponentIsLoggedAndThrown)
{
	Fixture f;
	const Entity& entity = f.Add(12, u"Door");
	test::LogCapture capture;
	try
	{
		impl::notifyMissingComponent(entity, Health::GetStaticType());
		FAIL() << "nothing thrown";
	}
	catch (const event::NullRefException& error)
	{
		EXPECT_STREQ(error.what(), "Entity 'Door (12)' is missing component 'Health'.");
	}
	EXPECT_EQ(capture.Messages("ENTITY"), (std::vector<std::string>{"Error: Entity 'Door (12)' is missing component 'Health'."}));
}

TEST(EntityTest, EntityTexts)
{
	Fixture f;
	Entity& unassigned = *f.pool.InsertEntity(u"Door").first;
	EXPECT_EQ(entityToString(unassigned), u"<INVALID_ENTITY>");
	EXPECT_EQ(entityToUidString(unassigned), u"(INVALID)");
	unassigned.SetUID(12);
	EXPECT_EQ(entityToString(unassigned), u"Door (12)");
	EXPECT_EQ(entityToUidString(unassigned), u"(12)");
	unassigned.SetUID(-4);
	EXPECT_EQ(entityToString(unassigned), u"Door (-4)");
	EXPECT_EQ(entityToLocalKey(unassigned), u"-4");

	struct Case
	{
		const char16_t* text;
		const char16_t* name;
		int uid;
	};
	const Case cases[] = {
		{u"Door (12)", u"Door ", 12},
		{u"Door (-3)", u"Door ", -3},
		{u"Door", u"Door", 0},
		{u"Door ()", u"Door ", 0},
		{u"(7x)", u"", 7},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(sys::toUtf8(c.text));
		EXPECT_EQ(nameFromEntityString(c.text), sys::WStringView(c.name));
		EXPECT_EQ(uidFromEntityString(c.text), c.uid);
	}
}

TEST(PrefabTest, APrefabComponentThatOverridesNothingAddsNothing)
{
	struct Plain final : PrefabComponent<Plain>
	{
	};
	Prefab prefab;
	prefab.SetComponent(Plain::GetStaticType(), sys::makePointer<Plain>());
	EXPECT_EQ(prefab.CountComposites(), 0u);
	EXPECT_EQ(prefab.CountSpawnedEntities(), 0u);
	prefab.SetNumDynamicSpawns(3);
	EXPECT_EQ(prefab.CountSpawnedEntities(), 3u);
	EXPECT_FALSE(prefab.IsAbstract());
	EXPECT_EQ(&Plain::Get(prefab), &prefab.GetComponent(Plain::GetStaticType()));
}
