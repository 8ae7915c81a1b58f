#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/ParentData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::HierarchyFixture;

namespace
{
	// Records the UIDs the hierarchy reports, in order.
	struct Reports
	{
		std::vector<int> uids;
		void operator()(Entity& entity) { uids.push_back(entity.GetUID()); }
	};

	// A(B(D), C) with UIDs A 0, B 1, C 2, D 3.
	struct Tree : HierarchyFixture
	{
		Tree()
		{
			for (int uid = 0; uid < 4; ++uid)
				Add(uid);
			Attach(0, 1);
			Attach(1, 3);
			Attach(0, 2);
		}
	};

	std::vector<int> uidsOf(sys::Generator<EntityHandle> handles)
	{
		std::vector<int> uids;
		for (const EntityHandle& handle : handles)
			uids.push_back(handle.GetUID());
		return uids;
	}
}

TEST(HierarchyTest, PushesActivityAndVisibilityDown)
{
	struct Case
	{
		const char* name;
		std::function<void(Tree&, Reports&)> act;
		std::vector<int> reported;
		std::vector<bool> active;  // A, B, C, D
		std::vector<bool> visible; // A, B, C, D
	};
	const auto setActive = [](Tree& tree, int uid, bool active, Reports& reports)
	{ ParentData::UpdateEntityActive(tree.Get(uid), active, std::ref(reports)); };
	const Case cases[] = {
		{"deactivating a parent reports it before its descendants", [&](Tree& t, Reports& r) { setActive(t, 0, false, r); },
			{0, 1, 3, 2}, {false, false, false, false}, {true, true, true, true}},
		{"activating under an inactive parent reports nothing",
			[&](Tree& t, Reports& r)
			{
				ParentData::UpdateEntityActive(t.Get(0), false);
				ParentData::UpdateEntityActive(t.Get(1), false);
				setActive(t, 1, true, r);
			},
			{}, {false, false, false, false}, {true, true, true, true}},
		{"a parent becoming active reports its active descendants, itself first",
			[&](Tree& t, Reports& r)
			{
				ParentData::UpdateEntityActive(t.Get(0), false);
				ParentData::UpdateEntityActive(t.Get(3), false);
				setActive(t, 0, true, r);
			},
			{0, 1, 2}, {true, true, true, false}, {true, true, true, true}},
		{"the same value changes nothing", [&](Tree& t, Reports& r) { setActive(t, 1, true, r); }, {}, {true, true, true, true},
			{true, true, true, true}},
		{"a detached entity is active when its own flag is set",
			[&](Tree& t, Reports& r)
			{
				ParentData::UpdateEntityActive(t.Get(0), false);
				t.Record(1).RemoveFromParent(std::ref(r));
			},
			{1, 3}, {false, true, false, true}, {true, true, true, true}},
		{"hiding a parent hides its descendants", [](Tree& t, Reports&) { t.Record(0).SetSelfVisible(false); }, {},
			{true, true, true, true}, {false, false, false, false}},
		{"hiding under a hidden parent changes no child",
			[](Tree& t, Reports&)
			{
				t.Record(0).SetSelfVisible(false);
				t.Record(1).SetSelfVisible(false);
				t.Record(0).SetSelfVisible(true);
			},
			{}, {true, true, true, true}, {true, false, true, false}},
		{"showing again restores descendants whose own flag is set",
			[](Tree& t, Reports&)
			{
				t.Record(3).SetSelfVisible(false);
				t.Record(1).SetSelfVisible(false);
				t.Record(1).SetSelfVisible(true);
			},
			{}, {true, true, true, true}, {true, true, true, false}},
		{"detaching from a hidden parent makes the entity visible",
			[](Tree& t, Reports&)
			{
				t.Record(0).SetSelfVisible(false);
				t.Record(1).RemoveFromParent();
			},
			{}, {true, true, true, true}, {false, true, false, true}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Tree tree;
		Reports reports;
		c.act(tree, reports);
		EXPECT_EQ(reports.uids, c.reported);
		for (int uid = 0; uid < 4; ++uid)
		{
			EXPECT_EQ(tree.Get(uid).IsActive(), c.active[uid]) << "active " << uid;
			EXPECT_EQ(tree.Record(uid).IsVisible(), c.visible[uid]) << "visible " << uid;
		}
	}
}

TEST(HierarchyTest, WalksTheTreeDepthFirst)
{
	Tree tree;
	EXPECT_EQ(uidsOf(tree.Record(0).GetAllChildren()), (std::vector<int>{1, 3, 2}));
	std::vector<std::pair<int, int>> pairs;
	for (const auto& [child, parent] : tree.Record(0).GetAllChildrenWithParent())
		pairs.emplace_back(child.GetUID(), parent.GetUID());
	EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 0}, {3, 1}, {2, 0}}));
	EXPECT_TRUE(uidsOf(tree.Record(3).GetAllChildren()).empty());

	EXPECT_EQ(tree.Record(0).GetChildIndex(), ParentData::NO_INDEX);
	EXPECT_EQ(tree.Record(2).GetChildIndex(), 1u);
	EXPECT_EQ(tree.Record(0).GetParentUID(), 2147483647);
	EXPECT_EQ(tree.Record(3).GetParent(), &tree.Get(1));
	EXPECT_TRUE(tree.Record(3).IsAnyChildOf(tree.Get(0)));
	EXPECT_FALSE(tree.Record(3).IsAnyChildOf(tree.Get(3)));
	EXPECT_FALSE(tree.Record(2).IsAnyChildOf(tree.Get(1)));
	EXPECT_TRUE(tree.Record(1).BelongsTo(tree.Get(1)));
	HierarchyFixture other;
	EXPECT_FALSE(tree.Record(1).BelongsTo(other.Add(1)));

	tree.Record(0).SetChildToIndex(tree.Handle(2), 0);
	EXPECT_EQ(tree.Record(1).GetChildIndex(), 1u);
	EXPECT_EQ(uidsOf(tree.Record(0).GetAllChildren()), (std::vector<int>{2, 1, 3}));
}

TEST(HierarchyTest, KeepsCompositeEntitiesInOrder)
{
	HierarchyFixture f;
	for (int uid = 0; uid < 5; ++uid)
		f.Add(uid);
	ParentData& root = f.Record(0);
	root.AddComposite(f.Handle(1));
	root.AddComposite(f.Handle(2));
	root.AddCompositeAt(f.Handle(3), 0);
	EXPECT_EQ((std::vector<int>{root.GetComposite(0).GetUID(), root.GetComposite(1).GetUID(), root.GetComposite(2).GetUID()}),
		(std::vector<int>{3, 1, 2}));
	EXPECT_EQ(f.Record(3).GetCompositeIndex(), 0u);
	EXPECT_EQ(f.Record(1).GetCompositeIndex(), 1u);
	EXPECT_EQ(f.Record(2).GetCompositeIndex(), 2u);
	EXPECT_FALSE(root.TryGetComposite(3).IsValidHandle());
	EXPECT_EQ(f.Record(2).GetCompositeRoot(), &f.Get(0));
	EXPECT_EQ(root.GetCompositeRoot(), &f.Get(0));
	EXPECT_EQ(root.GetCompositeParentRoot(), &f.Get(0));
	EXPECT_FALSE(root.GetCompositeIdentity().has_value());
	ASSERT_TRUE(f.Record(1).GetCompositeIdentity().has_value());
	EXPECT_EQ(f.Record(1).GetCompositeIdentity()->second, 1u);

	impl::attachCompositeEntity(f.Get(4), f.Record(0), f.Get(1), f.state);
	EXPECT_EQ(f.Record(4).GetParent(), &f.Get(1));
	EXPECT_EQ(f.Record(4).GetCompositeIndex(), 3u);
	// A composite's index among siblings is its place in its parent's composites.
	EXPECT_EQ(f.Record(4).GetChildIndex(), ParentData::NO_INDEX);
	EXPECT_EQ(uidsOf(root.GetAllComposites()), (std::vector<int>{3, 1, 2, 4}));
}

TEST(HierarchyTest, ReportsAChildMovedToAnActiveParentOnce)
{
	HierarchyFixture f;
	for (int uid = 0; uid < 3; ++uid)
		f.Add(uid);
	f.Attach(0, 2);
	ParentData::UpdateEntityActive(f.Get(0), false);
	ASSERT_FALSE(f.Get(2).IsActive());

	Reports reports;
	ASSERT_TRUE(f.Attach(1, 2, std::ref(reports)));
	EXPECT_EQ(reports.uids, (std::vector<int>{2}));
	EXPECT_TRUE(f.Get(2).IsActive());
	EXPECT_TRUE(f.Record(0).GetChildren().IsEmpty());
	EXPECT_EQ(f.Record(2).GetParent(), &f.Get(1));
}

TEST(HierarchyTest, RefusesCycles)
{
	// A(B(C)) and a root D whose attachments must not change anything.
	for (const auto& [parent, child, name] : std::vector<std::tuple<int, int, const char*>>{
			 {1, 1, "itself"}, {1, 0, "its parent"}, {2, 0, "its grandparent"}})
	{
		SCOPED_TRACE(name);
		HierarchyFixture f;
		for (int uid = 0; uid < 3; ++uid)
			f.Add(uid);
		f.Attach(0, 1);
		f.Attach(1, 2);
		ParentData::UpdateEntityActive(f.Get(0), false);
		Reports reports;
		EXPECT_FALSE(f.Attach(parent, child, std::ref(reports)));
		EXPECT_TRUE(reports.uids.empty());
		EXPECT_EQ(f.Record(0).GetParent(), nullptr);
		EXPECT_EQ(f.Record(1).GetParent(), &f.Get(0));
		EXPECT_EQ(f.Record(2).GetParent(), &f.Get(1));
		EXPECT_EQ(f.Record(0).GetChildren().Size(), 1u);
		EXPECT_EQ(f.Record(1).GetChildren().Size(), 1u);
		EXPECT_TRUE(f.Record(2).GetChildren().IsEmpty());
		EXPECT_FALSE(f.Get(1).IsActive());
		EXPECT_EQ(uidsOf(f.Record(0).GetAllChildren()), (std::vector<int>{1, 2}));
	}
}

TEST(HierarchyTest, FindsChildrenByPrefab)
{
	const sys::SharedPtr<Prefab> base = vl::test::ecs::makeTestPrefab(u"Base");
	const sys::SharedPtr<Prefab> derived = vl::test::ecs::makeTestPrefab(u"Derived", base.Get());
	HierarchyFixture f;
	for (int uid = 0; uid < 4; ++uid)
		f.Add(uid);
	f.Attach(0, 1);
	f.Attach(0, 2);
	f.Attach(2, 3);
	f.Get(2).SetPrefab(derived.Get());
	f.Get(3).SetPrefab(base.Get());
	EXPECT_EQ(f.Record(0).GetFirstChildWithPrefab(*base), &f.Get(2));
	EXPECT_EQ(f.Record(0).GetFirstChildWithPrefab(*derived), &f.Get(2));
	EXPECT_EQ(f.Record(1).GetFirstChildWithPrefab(*base), nullptr);
}
