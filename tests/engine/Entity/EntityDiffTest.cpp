#include "tests/engine/Entity/CompositeTestSupport.h"
#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityDiff.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/MessageManager.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Game/GameContext.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "sdk/System/StringConversion.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Gadget;
using vl::test::ecs::Health;
using vl::test::ecs::Position;
using vl::test::ecs::Sprite;
using vl::test::ecs::Tally;

namespace
{
	// A world with a base entity (UID 1) and the entity (UID 2) made from
	// it, both children of UID 0, and the gadget registry in place.
	class DiffWorld
	{
	public:
		MessageManager messages;
		EntityManager manager{messages};
		CompositeRegistry registry;
		DiffNotifications notifications;

		DiffWorld()
		{
			manager.GetState().SetComponentPoolGroup();
			manager.SetComponentPoolGroup();
			registry.RegisterComposite(Gadget::Declaration());
			EntityDiff::SetRegistry(&registry);
			notifications.object = this;
			notifications.entityActiveChanged = [](void*, Entity& entity, bool active) { entity.SetActive(active); };
			notifications.componentActiveChanged = [](void*, Entity& entity, BaseComponent& component, bool active)
			{ entity.SetComponentActive(component.GetDynamicType(), active); };
			Make(0);
			Entity& base = Make(1);
			Record(0).AddChild(manager.GetHandle(base));
			base.AttachComponent(Health::GetStaticType()).Cast<Health>().value = 50;
			sys::SharedPtr<Gadget> gadget = Gadget::Make(u"G");
			gadget->SetUID(9);
			Composites(1).AddComposite(gadget);
			manager.InsertEntityDirect(Get(1), 2, true);
			Record(0).AddChild(manager.GetHandle(Get(2)));
		}
		~DiffWorld() { EntityDiff::SetRegistry(nullptr); }

		Entity& Make(int uid) { return manager.CreateEntityDirect(u"E", uid, nullptr, {}, false, true); }
		Entity& Get(int uid) { return *manager.GetEntityByUID(uid); }
		ParentData& Record(int uid) { return Get(uid).GetPool().GetData<ParentData>(Get(uid)); }
		CompositeData& Composites(int uid) { return Get(uid).GetPool().GetData<CompositeData>(Get(uid)); }
		Gadget& GadgetOf(int uid) { return static_cast<Gadget&>(*Composites(uid).GetComposite(9)); }
		Health& HealthOf(int uid) { return Get(uid).GetComponent(Health::GetStaticType())->Cast<Health>(); }
		Tally& TallyOf(int uid) { return Get(uid).GetPool().GetData<Tally>(Get(uid)); }
	};

	std::vector<std::u16string> keys(const yaml::MapNode& map)
	{
		std::vector<std::u16string> result;
		for (const yaml::MapNode::Entry& entry : map.GetNodes())
			result.emplace_back(entry.first.ToString());
		return result;
	}

	sys::Pointer<EntityDiff> roundTrip(const EntityDiff& diff)
	{
		file::OutFileStreamStoreMemory out(true);
		diff.SaveBinary(out);
		file::InFileStreamStore in(out.TakeData());
		return EntityDiff::LoadBinary(in, nullptr);
	}
}

TEST(EntityDiffTest, RecordsWhatTheEntityChanged)
{
	DiffWorld w;
	EXPECT_FALSE(EntityDiff::CreateDiff(w.Get(2), w.Get(1))->IsDifferent());

	w.HealthOf(2).value = 70;
	w.Get(2).AttachComponent(Position::GetStaticType()).Cast<Position>().y = 3.0f;
	w.TallyOf(2).count = 4;
	w.GadgetOf(2).speed = 9.0f;
	sys::SharedPtr<Gadget> extra = Gadget::Make(u"Extra");
	extra->SetUID(10);
	w.Composites(2).AddComposite(extra);
	w.Record(2).RemoveFromParent();
	w.Get(2).SetActive(false);

	const sys::Pointer<EntityDiff> diff = EntityDiff::CreateDiff(w.Get(2), w.Get(1));
	EXPECT_EQ(diff->GetActive(), 0);
	EXPECT_EQ(diff->GetParentUID(), 2147483647);
	const auto& components = diff->GetComponentEntries();
	ASSERT_EQ(components.size(), 2u);
	const EntityDiff::ComponentEntry& health = components.at(Health::GetStaticType());
	EXPECT_EQ(health.active, EntityDiff::NO_CHANGE);
	ASSERT_EQ(health.values.Size(), 1);
	EXPECT_EQ(health.values[0].first->GetName(), sys::WStringView(u"Value"));
	// Only the entity has it: all values, and active 1.
	const EntityDiff::ComponentEntry& position = components.at(Position::GetStaticType());
	EXPECT_EQ(position.active, 1);
	EXPECT_EQ(position.values.Size(), 2);
	EXPECT_EQ(diff->GetDataEntries()[Tally::GetStaticType()].Size(), 1);
	ASSERT_EQ(diff->GetCompositeEntries().Size(), 2);
	EXPECT_EQ(diff->GetCompositeEntries()[0].second.values.Size(), 1);
	EXPECT_EQ(diff->GetCompositeEntries()[1].first, 10u);
	EXPECT_EQ(diff->GetCompositeEntries()[1].second.values.Size(), 2);
	EXPECT_EQ(diff->GetCompositeEntries()[1].second.enabled, EntityDiff::NO_CHANGE);
}

TEST(EntityDiffTest, CombinesDiffsInOrder)
{
	DiffWorld w;
	EntityDiff first;
	first.GetComponentEntry(Health::GetStaticType()).values.EmplaceBack(
		Health::GetStaticDeclaration().GetEntries().Data(), core::Variable::FromValue(1));
	first.GetComponentEntry(Position::GetStaticType()).values.EmplaceBack(
		Position::GetStaticDeclaration().GetEntries().Data(), core::Variable::FromValue(1.0f));
	first.GetComponentEntry(Position::GetStaticType()).values.EmplaceBack(
		Position::GetStaticDeclaration().GetEntries().Data() + 1, core::Variable::FromValue(2.0f));
	EntityDiff second;
	second.SetActive(0);
	second.GetComponentEntry(Position::GetStaticType()).values.EmplaceBack(
		Position::GetStaticDeclaration().GetEntries().Data(), core::Variable::FromValue(5.0f));

	const std::reference_wrapper<const EntityDiff> one[] = {first};
	EXPECT_EQ(EntityDiff::CreateCombined(one), nullptr);
	const sys::Pointer<EntityDiff> none = EntityDiff::CreateCombined({});
	ASSERT_NE(none, nullptr);
	EXPECT_FALSE(none->IsDifferent());

	const std::reference_wrapper<const EntityDiff> both[] = {first, second};
	const sys::Pointer<EntityDiff> combined = EntityDiff::CreateCombined(both);
	EXPECT_EQ(combined->GetActive(), 0);
	const auto& position = combined->GetComponentEntries().at(Position::GetStaticType()).values;
	ASSERT_EQ(position.Size(), 2);
	EXPECT_EQ(position[0].first->GetName(), sys::WStringView(u"X"));
	EXPECT_TRUE(position[0].second == core::Variable::FromValue(5.0f));
	EXPECT_TRUE(position[1].second == core::Variable::FromValue(2.0f));
	EXPECT_EQ(combined->GetComponentEntries().size(), 2u);
}

TEST(EntityDiffTest, ApplyAndUnapplyRestoreTheBase)
{
	DiffWorld w;
	w.HealthOf(2).value = 70;
	w.TallyOf(2).count = 4;
	w.GadgetOf(2).speed = 9.0f;
	w.GadgetOf(2).level = 3;
	w.Record(2).RemoveFromParent();
	const sys::Pointer<EntityDiff> diff = EntityDiff::CreateDiff(w.Get(2), w.Get(1));

	// A third entity made from the base takes the diff.
	w.manager.InsertEntityDirect(w.Get(1), 3, true);
	w.Record(0).AddChild(w.manager.GetHandle(w.Get(3)));
	diff->ApplyTo(w.Get(3), w.manager, w.notifications);
	EXPECT_EQ(w.HealthOf(3).value, 70);
	EXPECT_EQ(w.TallyOf(3).count, 4);
	EXPECT_EQ(w.GadgetOf(3).speed, 9.0f);
	EXPECT_EQ(w.Record(3).GetParent(), nullptr);

	// Changed again after the apply: stays.
	w.GadgetOf(3).level = 8;
	diff->UnapplyFrom(w.Get(3), w.Get(1), w.manager, w.notifications);
	EXPECT_EQ(w.HealthOf(3).value, 50);
	EXPECT_EQ(w.TallyOf(3).count, 0);
	EXPECT_EQ(w.GadgetOf(3).speed, 2.0f);
	EXPECT_EQ(w.GadgetOf(3).level, 8);
	EXPECT_EQ(w.Record(3).GetParent(), &w.Get(0));

	// A parent that names no entity of the world is skipped with a warning.
	test::LogCapture capture;
	EntityDiff lost;
	lost.SetParentUID(77);
	lost.GetDataEntry(Tally::GetStaticType()).EmplaceBack(Tally::GetStaticDeclaration().GetDefaultEntries().Data(), core::Variable::FromValue(6));
	lost.ApplyTo(w.Get(3), w.manager, w.notifications);
	EXPECT_EQ(w.TallyOf(3).count, 6);
	EXPECT_EQ(w.Record(3).GetParent(), &w.Get(0));
	EXPECT_EQ(capture.Messages("ENTITY"),
		(std::vector<std::string>{"Warning: Cannot move entity 3 under parent 77: the world has no entity with that UID."}));
}

TEST(EntityDiffTest, UpdateSimpleExchangesOneDiffForAnother)
{
	DiffWorld w;
	EntityDiff previous;
	previous.GetComponentEntry(Health::GetStaticType()).active = 0;
	previous.ApplyToSimple(w.Get(2), false, w.notifications);
	EXPECT_FALSE(w.Get(2).IsComponentActive(Health::GetStaticType()));

	EntityDiff next;
	next.SetActive(0);
	next.UpdateSimple(w.Get(2), w.Get(1), w.notifications, previous);
	EXPECT_TRUE(w.Get(2).IsComponentActive(Health::GetStaticType()));
	EXPECT_FALSE(w.Get(2).IsActiveSelf());

	// An entry of a component the base lacks is left as it is when reverted.
	w.Get(2).AttachComponent(Sprite::GetStaticType());
	EntityDiff added;
	added.GetComponentEntry(Sprite::GetStaticType()).active = 0;
	added.ApplyToSimple(w.Get(2), false, w.notifications);
	added.UnapplyFromSimple(w.Get(2), w.Get(1), false, w.notifications);
	EXPECT_FALSE(w.Get(2).IsComponentActive(Sprite::GetStaticType()));
}

TEST(EntityDiffStoreTest, AnEmptyDiffWritesThreeEmptyEntries)
{
	auto [document, node] = yaml::createRootDoc(u"Diff");
	EntityDiff().Save(node);
	EXPECT_EQ(keys(node), (std::vector<std::u16string>{u"Data", u"Components", u"Composites"}));
	EXPECT_TRUE(node.GetMapNode(u"Data")->GetNodes().IsEmpty());
	EXPECT_TRUE(node.GetMapNode(u"Components")->GetNodes().IsEmpty());
	EXPECT_FALSE(EntityDiff::Load(node, nullptr, game::GameContext::GetEmpty())->IsDifferent());
}

TEST(EntityDiffStoreTest, ReadsIsActiveTexts)
{
	struct Case
	{
		const char16_t* text;
		EntityDiff::BoolDiff expected;
	};
	const Case cases[] = {{u"0", 0}, {u"1", 1}, {u"yes", 1}, {u"07", 0}, {u"", 0}, {nullptr, EntityDiff::NO_CHANGE}};
	for (const Case& c : cases)
	{
		auto [document, node] = yaml::createRootDoc(u"Diff");
		if (c.text)
			node.AddValue(u"IsActive", c.text);
		EXPECT_EQ(EntityDiff::Load(node, nullptr, game::GameContext::GetEmpty())->GetActive(), c.expected)
			<< (c.text ? sys::toUtf8(c.text) : "missing");
	}
}

TEST(EntityDiffStoreTest, TextAndBinaryFormsRoundTrip)
{
	DiffWorld w;
	EntityDiff diff;
	diff.SetActive(1);
	diff.SetParentUID(0);
	// Created in the order Sprite, Position: written by ascending type id.
	diff.GetComponentEntry(Sprite::GetStaticType()).active = 0;
	diff.GetComponentEntry(Position::GetStaticType()).values.EmplaceBack(
		Position::GetStaticDeclaration().GetEntries().Data() + 1, core::Variable::FromValue(4.5f));
	diff.GetDataEntry(Tally::GetStaticType()).EmplaceBack(Tally::GetStaticDeclaration().GetDefaultEntries().Data(), core::Variable::FromValue(3));
	EntityDiff::CompositeEntry& composite = diff.AddCompositeEntry(9, u"Gadget");
	composite.enabled = 0;
	composite.values.EmplaceBack(Gadget::Declaration().GetEntries().Data() + 1, core::Variable::FromValue(7.0f));
	composite.values.EmplaceBack(Gadget::Declaration().GetEntries().Data(), core::Variable::FromValue(5));

	auto [document, node] = yaml::createRootDoc(u"Diff");
	diff.Save(node);
	EXPECT_EQ(keys(*node.GetMapNode(u"Components")), (std::vector<std::u16string>{u"Position", u"Sprite"}));
	const sys::Pointer<EntityDiff> text = EntityDiff::Load(node, nullptr, game::GameContext::GetEmpty());
	EXPECT_EQ(text->GetActive(), 1);
	EXPECT_EQ(text->GetParentUID(), 0);
	EXPECT_EQ(text->GetComponentEntries().at(Sprite::GetStaticType()).active, 0);
	ASSERT_EQ(text->GetCompositeEntries().Size(), 1);
	// Values come back in declaration order.
	const auto& values = text->GetCompositeEntries()[0].second.values;
	ASSERT_EQ(values.Size(), 2);
	EXPECT_EQ(values[0].first->GetName(), sys::WStringView(u"Level"));
	EXPECT_TRUE(values[0].second == core::Variable::FromValue(5));
	EXPECT_TRUE(text->GetDataEntries()[Tally::GetStaticType()][0].second == core::Variable::FromValue(3));

	const sys::Pointer<EntityDiff> binary = roundTrip(diff);
	EXPECT_EQ(binary->GetActive(), 1);
	EXPECT_TRUE(binary->GetComponentEntries().at(Position::GetStaticType()).values[0].second == core::Variable::FromValue(4.5f));
	EXPECT_TRUE(binary->GetDataEntries()[Tally::GetStaticType()][0].second == core::Variable::FromValue(3));
	EXPECT_EQ(binary->GetCompositeEntries()[0].second.enabled, 0);
	EXPECT_EQ(binary->GetCompositeEntries()[0].second.values.Size(), 2);

	// A diff that was never filled writes one empty slot per data type.
	EntityDiff unfilled;
	unfilled.SetParentUID(5);
	const sys::Pointer<EntityDiff> back = roundTrip(unfilled);
	EXPECT_EQ(back->GetParentUID(), 5);
	EXPECT_TRUE(back->GetComponentEntries().empty());
}

TEST(EntityDiffStoreTest, UnknownNamesInTheTextFormAreSkipped)
{
	DiffWorld w;
	struct Case
	{
		const char* name;
		std::function<void(yaml::MapNode&)> corrupt;
		std::string error;
	};
	const Case cases[] = {
		{"component", [](yaml::MapNode& n) { n.GetMapNode(u"Components")->AddMap(u"Ghost").AddMap(u"Attributes"); },
			"Error: Entity difference: unknown component 'Ghost'; the entry is skipped."},
		{"data type", [](yaml::MapNode& n) { n.GetMapNode(u"Data")->AddMap(u"Ghost").AddMap(u"Attributes"); },
			"Error: Entity difference: unknown data type 'Ghost'; the entry is skipped."},
		{"composite type",
			[](yaml::MapNode& n)
			{
				yaml::MapNode& ghost = n.GetNodeSafe(u"Composites")->As<yaml::ListNode>()->AddMap();
				ghost.AddValue(u"UID", u"3");
				ghost.AddValue(u"Type", u"Ghost");
			},
			"Error: Entity difference: unknown composite type 'Ghost'; the entry is skipped."},
		{"attribute", [](yaml::MapNode& n) { n.GetMapNode(u"Components")->GetMapNode(u"Health")->GetMapNode(u"Attributes")->AddValue(u"Ghost", u"1"); },
			"Error: Entity difference: component 'Health' has no attribute 'Ghost'; the value is skipped."},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EntityDiff diff;
		diff.GetComponentEntry(Health::GetStaticType()).values.EmplaceBack(
			Health::GetStaticDeclaration().GetEntries().Data(), core::Variable::FromValue(12));
		diff.AddCompositeEntry(9, u"Gadget");
		auto [document, node] = yaml::createRootDoc(u"Diff");
		diff.Save(node);
		c.corrupt(node);
		test::LogCapture capture;
		const sys::Pointer<EntityDiff> loaded = EntityDiff::Load(node, nullptr, game::GameContext::GetEmpty());
		EXPECT_EQ(capture.Messages("ENTITY"), (std::vector<std::string>{c.error}));
		ASSERT_EQ(loaded->GetComponentEntries().count(Health::GetStaticType()), 1u);
		EXPECT_EQ(loaded->GetComponentEntries().at(Health::GetStaticType()).values.Size(), 1);
		EXPECT_EQ(loaded->GetCompositeEntries().Size(), 1);
	}
}

TEST(EntityDiffStoreTest, UnknownNamesInTheBinaryFormFailTheLoad)
{
	DiffWorld w;
	struct Case
	{
		const char* name;
		std::function<void(file::OutFileStream&)> write;
		std::string error;
	};
	const auto header = [](file::OutFileStream& out)
	{
		out.WriteByte(255);
		out.WriteInt(EntityDiff::SAME_PARENT);
	};
	const auto emptyData = [](file::OutFileStream& out)
	{
		for (std::uint8_t i = 0; i < DataRegistry::GetNumData(); ++i)
			out.WriteByte(0);
	};
	const Case cases[] = {
		{"component",
			[&](file::OutFileStream& out)
			{
				header(out);
				emptyData(out);
				out.WriteByte(1);
				out.WriteWideString(u"Ghost");
			},
			"Entity difference: unknown component 'Ghost'."},
		{"attribute index",
			[&](file::OutFileStream& out)
			{
				header(out);
				emptyData(out);
				out.WriteByte(1);
				out.WriteWideString(u"Health");
				out.WriteByte(255);
				out.WriteByte(1);
				out.WriteByte(4);
			},
			"Entity difference: component 'Health' has no attribute 4 (it has 1)."},
		{"data attribute",
			[&](file::OutFileStream& out)
			{
				header(out);
				for (std::uint8_t i = 0; i < DataRegistry::GetNumData(); ++i)
					if (i == Tally::GetStaticType())
					{
						out.WriteByte(1);
						out.WriteWideString(u"Ghost");
					}
					else
						out.WriteByte(0);
			},
			"Entity difference: data type 'Tally' has no attribute 'Ghost'."},
		{"composite type",
			[&](file::OutFileStream& out)
			{
				header(out);
				emptyData(out);
				out.WriteByte(0);
				out.WriteByte(1);
				out.WriteUInt(3);
				out.WriteWideString(u"Ghost");
			},
			"Entity difference: unknown composite type 'Ghost'."},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		file::OutFileStreamStoreMemory out(true);
		c.write(out);
		file::InFileStreamStore in(out.TakeData());
		try
		{
			EntityDiff::LoadBinary(in, nullptr);
			ADD_FAILURE() << "accepted";
		}
		catch (const file::FileException& error)
		{
			EXPECT_EQ(std::string(error.what()), c.error);
		}
	}
}
