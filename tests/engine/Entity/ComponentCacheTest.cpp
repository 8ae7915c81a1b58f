#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityCache.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/MessageManager.h"
#include "engine/Entity/Runtime/ParentData.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Health;
using vl::test::ecs::Position;
using vl::test::ecs::Sprite;
using vl::test::ecs::Tally;

namespace
{
	struct CacheWorld
	{
		MessageManager messages;
		EntityManager manager{messages};

		CacheWorld()
		{
			manager.GetState().SetComponentPoolGroup();
			manager.SetComponentPoolGroup();
		}

		// A published entity with the given components (all active).
		Entity& Add(int uid, std::vector<std::uint8_t> types)
		{
			Entity& entity = manager.CreateEntity(u"E", uid, nullptr, 0);
			for (std::uint8_t type : types)
				manager.AttachComponent(*manager.GetEntityByUID(uid), type);
			manager.PostCreateEntity(*manager.GetEntityByUID(uid));
			manager.UpdateRuntimeState();
			(void)entity;
			return *manager.GetEntityByUID(uid);
		}
		Entity& Get(int uid) { return *manager.GetEntityByUID(uid); }
	};

	std::vector<int> members(const BaseComponentCache& cache)
	{
		return {cache.GetUIDs().begin(), cache.GetUIDs().end()};
	}

	// Every component pointer of the cache is the entity's current component.
	template <class Cache>
	void expectCurrent(CacheWorld& w, const Cache& cache)
	{
		for (std::uint32_t i = 0; i < cache.Size(); ++i)
		{
			Entity& entity = w.Get(cache.GetUID(i));
			EXPECT_EQ(cache.template Get<Health>(i), entity.GetComponent(Health::GetStaticType())) << "member " << i;
		}
	}

	std::uint8_t health() { return Health::GetStaticType(); }
	std::uint8_t sprite() { return Sprite::GetStaticType(); }
}

TEST(ComponentCacheTest, TheSameTypeListGivesTheSameCache)
{
	CacheWorld w;
	w.Add(1, {health()});
	auto& first = w.manager.GetCache<Health>();
	EXPECT_EQ(&w.manager.GetCache<Health>(), &first);
	EXPECT_EQ(w.manager.GetEntityCache().GetNumCaches(), 1u);
	w.manager.InvalidateCache();
	auto& rebuilt = w.manager.GetCache<Health>();
	EXPECT_EQ(members(rebuilt), (std::vector<int>{1}));
	EXPECT_EQ(rebuilt.GetEntity(0), &w.Get(1));
}

TEST(ComponentCacheTest, BuildsFromActiveEntitiesThatHaveTheRequiredComponents)
{
	CacheWorld w;
	w.Add(1, {health()});
	w.Add(2, {health(), sprite()});
	w.Add(3, {sprite()});
	w.Add(4, {health()});
	w.manager.ActivateEntity(w.Get(4), false);
	w.manager.UpdateRuntimeState();
	w.Add(5, {health()});
	w.manager.ActivateEntity(w.Get(5), false);
	w.manager.UpdateRuntimeState();
	// Pending activation: not a member until the activation applies.
	w.manager.ActivateEntity(w.Get(5), true);

	auto& healthy = w.manager.GetCache<Health>();
	EXPECT_EQ(members(healthy), (std::vector<int>{1, 2}));
	auto& both = w.manager.GetCache<Health, Sprite>();
	EXPECT_EQ(members(both), (std::vector<int>{2}));
	// Without required types every active entity is a member.
	auto& any = w.manager.GetCache<Optional<Sprite>, ParentData>();
	EXPECT_EQ(members(any), (std::vector<int>{1, 2, 3}));
	EXPECT_EQ(any.Get<Sprite>(0), nullptr);
	EXPECT_EQ(any.Get<Sprite>(1), w.Get(2).GetComponent(sprite()));
	EXPECT_EQ(any.Get<ParentData>(2), &w.manager.GetState().GetPool().GetData<ParentData>(w.Get(3)));

	w.manager.UpdateRuntimeState();
	EXPECT_EQ(members(healthy), (std::vector<int>{1, 2, 5}));
	EXPECT_EQ(members(any), (std::vector<int>{1, 2, 3, 5}));
	expectCurrent(w, healthy);
}

TEST(ComponentCacheTest, OptionalComponentsUpdateTheirPointerOnly)
{
	CacheWorld w;
	w.Add(1, {health()});
	w.Add(2, {health()});
	auto& cache = w.manager.GetCache<Health, Optional<Sprite>>();
	w.manager.AttachComponent(w.Get(2), sprite());
	w.manager.UpdateRuntimeState();
	EXPECT_EQ(members(cache), (std::vector<int>{1, 2}));
	EXPECT_EQ(cache.Get<Sprite>(1), w.Get(2).GetComponent(sprite()));
	EXPECT_NE(cache.Get<Sprite>(1), nullptr);

	// Disabled: null; a pool refresh gives the pointer back.
	w.manager.ActivateComponent(w.Get(2), sprite(), false);
	w.manager.UpdateRuntimeState();
	EXPECT_EQ(cache.Get<Sprite>(1), nullptr);
	for (int uid = 10; uid < 20; ++uid)
		w.manager.AttachComponent(w.Get(1), sprite()), w.Add(uid, {sprite()});
	EXPECT_EQ(cache.Get<Sprite>(1), w.Get(2).GetComponent(sprite()));

	w.manager.DetachComponent(w.Get(2), sprite());
	w.manager.UpdateRuntimeState();
	EXPECT_EQ(members(cache), (std::vector<int>{1, 2}));
	EXPECT_EQ(cache.Get<Sprite>(1), nullptr);
}

TEST(ComponentCacheTest, RequiredComponentsDecideMembership)
{
	CacheWorld w;
	for (int uid = 1; uid <= 4; ++uid)
		w.Add(uid, {health()});
	auto& cache = w.manager.GetCache<Health>();

	w.manager.DetachComponent(w.Get(2), health());
	w.manager.UpdateRuntimeState();
	EXPECT_EQ(members(cache), (std::vector<int>{1, 3, 4}));
	w.manager.AttachComponent(w.Get(2), health());
	w.manager.UpdateRuntimeState();
	EXPECT_EQ(members(cache), (std::vector<int>{1, 3, 4, 2}));

	w.manager.ActivateComponent(w.Get(3), health(), false);
	w.manager.UpdateRuntimeState();
	EXPECT_EQ(members(cache), (std::vector<int>{1, 4, 2}));
	w.manager.ActivateComponent(w.Get(3), health(), true);
	w.manager.UpdateRuntimeState();
	EXPECT_EQ(members(cache), (std::vector<int>{1, 4, 2, 3}));
	expectCurrent(w, cache);

	// Removals from the middle keep the order of the others.
	w.manager.RemoveEntity(w.Get(4));
	w.manager.RemoveEntity(w.Get(2));
	w.manager.UpdateRuntimeState();
	EXPECT_EQ(members(cache), (std::vector<int>{1, 3}));
	expectCurrent(w, cache);
}

TEST(ComponentCacheTest, RecordAndPoolMovesRefreshThePointers)
{
	CacheWorld w;
	w.Add(1, {health()});
	w.Add(2, {health()});
	auto& cache = w.manager.GetCache<Health, Tally>();
	for (int uid = 3; uid < 40; ++uid)
		w.Add(uid, {health()});
	// The first entity leaves: every later record and component moved.
	w.manager.RemoveEntity(w.Get(1));
	w.manager.UpdateRuntimeState();
	ASSERT_EQ(cache.Size(), 38u);
	expectCurrent(w, cache);
	for (std::uint32_t i = 0; i < cache.Size(); ++i)
	{
		Entity& entity = w.Get(cache.GetUID(i));
		EXPECT_EQ(cache.Get<Tally>(i), &w.manager.GetState().GetPool().GetData<Tally>(entity)) << "member " << i;
	}
}
