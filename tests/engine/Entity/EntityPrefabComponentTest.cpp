// The entity component of prefabs: composite entities through nested
// prefabs, their counts, UIDs by path, and creation with reserved UIDs.

#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "tests/engine/Entity/EntityTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;

namespace
{
	// Prefabs made in code: Triple (three composites under its entity) and
	// House (Door, an instance of Triple, and Window, plain).
	class NestedPrefabs
	{
	public:
		EntityPrefabComponentIO io;
		sys::SharedPtr<Prefab> triple = Make(u"Triple");
		sys::SharedPtr<Prefab> house = Make(u"House");

		NestedPrefabs()
		{
			EntityPrefabComponent& tripleEntity = EntityPrefabComponent::Get(*triple);
			for (const char16_t* name : {u"A", u"B", u"C"})
				io.AddComposite(tripleEntity, name, nullptr, tripleEntity.GetEntityHandle());
			EntityPrefabComponent& houseEntity = EntityPrefabComponent::Get(*house);
			io.AddComposite(houseEntity, u"Door", triple.Get(), houseEntity.GetEntityHandle());
			io.AddComposite(houseEntity, u"Window", nullptr, houseEntity.GetEntityHandle());
		}

		sys::SharedPtr<Prefab> Make(const char16_t* name)
		{
			sys::SharedPtr<Prefab> prefab = vl::test::ecs::makeTestPrefab(name);
			prefab->SetComponent(EntityPrefabComponent::GetStaticType(), io.CreateDefault(*prefab));
			return prefab;
		}
	};

	struct CreatedHouse
	{
		EntityState state;
		std::vector<std::u16string> warnings;
		Entity* root = nullptr;

		CreatedHouse(Prefab& prefab, int uid, const EntityNameMap& names)
		{
			state.SetComponentPoolGroup();
			root = &impl::createEntityWithPrefab(
				state, &prefab, [&]() -> Entity& { return state.AppendEntityDirect(u"House", uid); },
				[&](const Entity& source, int childUid, sys::FunctionRef<void(Entity&)> done) -> Entity&
				{
					Entity& child = state.InsertEntityDirect(source, childUid);
					const EntityHandle handle = state.GetHandle(child);
					done(child);
					return *handle.Get();
				},
				[&](const Entity&, sys::WStringView text) { warnings.push_back(text.ToString()); }, names, false);
		}

		std::vector<std::pair<std::u16string, int>> Composites()
		{
			std::vector<std::pair<std::u16string, int>> result;
			for (const EntityHandle& handle : root->GetPool().GetData<ParentData>(*root).GetAllComposites())
				result.emplace_back(handle.Get()->GetName().ToString(), handle.GetUID());
			return result;
		}
	};
}

TEST(EntityPrefabComponentTest, CountsGoThroughNestedPrefabs)
{
	NestedPrefabs prefabs;
	EXPECT_EQ(prefabs.house->CountComposites(), 5u);
	EXPECT_EQ(prefabs.house->CountSpawnedEntities(), 6u);
	EXPECT_EQ(impl::countSpawnedEntities(prefabs.triple.Get()), 4u);

	const EntityPrefabComponent& house = EntityPrefabComponent::Get(*prefabs.house);
	EXPECT_EQ(house.GetCompositeID(house.GetEntityHandle()), EntityPrefabComponent::NO_COMPOSITE);
	EXPECT_EQ(house.GetCompositeID(house.GetComposites()[1].first), 1u);
	EXPECT_EQ(house.GetParents().at(u"Window").GetUID(), house.GetComposites()[1].first.GetUID());

	// A copy owns its own name texts.
	EntityPrefabComponent copy(house);
	ASSERT_EQ(copy.GetNames().Size(), 2u);
	EXPECT_NE(copy.GetNames()[0].Data(), house.GetNames()[0].Data());
	EXPECT_EQ(copy.GetNames()[0].Capacity(), house.GetNames()[0].Capacity());
	copy.AquireNextName(u"Extra");
	EXPECT_EQ(house.GetNames().Size(), 2u);
}

TEST(EntityPrefabComponentTest, CompositeUidsComeFromThePathsOrNewWithOneWarning)
{
	NestedPrefabs prefabs;
	{
		CreatedHouse created(*prefabs.house, 10, {});
		EXPECT_TRUE(created.warnings.empty());
		EXPECT_EQ(created.Composites().size(), 5u);
	}
	EntityNameMap names;
	names.emplace(u"House::Door", 50);
	names.emplace(u"House::Door::A", 51);
	names.emplace(u"House::Door::B", 52);
	names.emplace(u"House::Door::C", 53);
	CreatedHouse created(*prefabs.house, 10, names);
	// Door's own composites continue from Door's path.
	EXPECT_EQ(created.Composites(), (std::vector<std::pair<std::u16string, int>>{
										{u"Door", 50}, {u"A", 51}, {u"B", 52}, {u"C", 53}, {u"Window", 0}}));
	ASSERT_EQ(created.warnings.size(), 1u);
	EXPECT_EQ(created.warnings[0], u"No uid found when loading composite 'House::Window' with parent 'House' (UID: 10). New uid created (0).");
}

TEST(EntityPrefabComponentTest, ATemporaryRootGivesItsCompositesTemporaryUids)
{
	NestedPrefabs prefabs;
	CreatedHouse created(*prefabs.house, -100, {});
	for (const auto& [name, uid] : created.Composites())
		EXPECT_LT(uid, 0) << std::string(name.begin(), name.end());
}

TEST(EntityPrefabComponentTest, DirectCreationConsumesReservedUidsInCreationOrder)
{
	EntityPrefabComponentIO io;
	sys::SharedPtr<Prefab> inner = vl::test::ecs::makeTestPrefab(u"Inner");
	inner->SetComponent(EntityPrefabComponent::GetStaticType(), io.CreateDefault(*inner));
	EntityPrefabComponent& innerEntity = EntityPrefabComponent::Get(*inner);
	io.AddComposite(innerEntity, u"Nested", nullptr, innerEntity.GetEntityHandle());
	sys::SharedPtr<Prefab> outer = vl::test::ecs::makeTestPrefab(u"Outer");
	outer->SetComponent(EntityPrefabComponent::GetStaticType(), io.CreateDefault(*outer));
	EntityPrefabComponent& outerEntity = EntityPrefabComponent::Get(*outer);
	io.AddComposite(outerEntity, u"First", inner.Get(), outerEntity.GetEntityHandle());
	io.AddComposite(outerEntity, u"Second", nullptr, outerEntity.GetEntityHandle());

	EntityState state;
	state.SetComponentPoolGroup();
	Entity& root = state.AppendEntityDirect(u"Root", 1);
	root.GetPool().GetData<ParentData>(root).SetSelf(state.GetHandle(root));
	const int reserved[] = {7, 8, 9};
	PrefabEntityCreateDirectParams params{&state, sys::ArrayView<const int, std::uint32_t>(reserved, 3)};
	outer->OnCreateDirect(root, params);
	EXPECT_TRUE(params.uids.IsEmpty());
	EXPECT_EQ(state.GetEntityByUID(7)->GetName(), sys::WStringView(u"First"));
	EXPECT_EQ(state.GetEntityByUID(8)->GetName(), sys::WStringView(u"Nested"));
	EXPECT_EQ(state.GetEntityByUID(9)->GetName(), sys::WStringView(u"Second"));
	Entity& nested = *state.GetEntityByUID(8);
	EXPECT_EQ(nested.GetPool().GetData<ParentData>(nested).GetParentUID(), 7);

	// Two reserved UIDs for three composite entities: refused, not read past.
	EntityState short_;
	short_.SetComponentPoolGroup();
	Entity& other = short_.AppendEntityDirect(u"Root", 1);
	other.GetPool().GetData<ParentData>(other).SetSelf(short_.GetHandle(other));
	PrefabEntityCreateDirectParams tooFew{&short_, sys::ArrayView<const int, std::uint32_t>(reserved, 2)};
	EXPECT_THROW(outer->OnCreateDirect(other, tooFew), file::FileException);
}

TEST(EntityPrefabComponentTest, APrefabContainingItselfIsRefusedBeforeAnyEntityIsMade)
{
	EntityPrefabComponentIO io;
	sys::SharedPtr<Prefab> loop = vl::test::ecs::makeTestPrefab(u"Loop");
	loop->SetComponent(EntityPrefabComponent::GetStaticType(), io.CreateDefault(*loop));
	sys::SharedPtr<Prefab> holder = vl::test::ecs::makeTestPrefab(u"Holder");
	holder->SetComponent(EntityPrefabComponent::GetStaticType(), io.CreateDefault(*holder));
	EntityPrefabComponent& loopEntity = EntityPrefabComponent::Get(*loop);
	EntityPrefabComponent& holderEntity = EntityPrefabComponent::Get(*holder);
	io.AddComposite(holderEntity, u"Inner", loop.Get(), holderEntity.GetEntityHandle());
	// Loop holds Holder, which holds Loop: the walk from Loop meets Holder
	// again.
	io.AddComposite(loopEntity, u"Back", holder.Get(), loopEntity.GetEntityHandle());

	try
	{
		loop->CountComposites();
		ADD_FAILURE() << "nothing thrown";
	}
	catch (const VLRuntimeError& error)
	{
		EXPECT_NE(std::string(error.what()).find("Prefab 'Holder' contains itself through its composite entity 'Back'."), std::string::npos)
			<< error.what();
	}
	EXPECT_THROW(loop->CountSpawnedEntities(), VLRuntimeError);
	EXPECT_THROW(CreatedHouse(*loop, 1, {}), VLRuntimeError);

	EntityState state;
	state.SetComponentPoolGroup();
	Entity& root = state.AppendEntityDirect(u"Root", 1);
	root.GetPool().GetData<ParentData>(root).SetSelf(state.GetHandle(root));
	const int reserved[] = {7, 8, 9};
	PrefabEntityCreateDirectParams params{&state, sys::ArrayView<const int, std::uint32_t>(reserved, 3)};
	EXPECT_THROW(loop->OnCreateDirect(root, params), VLRuntimeError);
	EXPECT_EQ(state.GetEntities().Size(), 1u);
}

TEST(EntityPrefabComponentTest, AddedCompositesSectionKeepsNamesPrefabsAndParents)
{
	NestedPrefabs prefabs;
	{
		std::ostringstream bytes;
		file::OutFileStream stream(bytes, false);
		impl::saveAddedComposites(stream, {}, EntityPrefabComponent::Get(*prefabs.triple).GetComposites());
		EXPECT_EQ(bytes.str(), std::string(4, '\0'));
	}

	// Frame: Door (an instance of Triple) under the template entity, Knob under Door.
	sys::SharedPtr<Prefab> frame = prefabs.Make(u"Frame");
	EntityPrefabComponent& frameEntity = EntityPrefabComponent::Get(*frame);
	Entity& door = prefabs.io.AddComposite(frameEntity, u"Door", prefabs.triple.Get(), frameEntity.GetEntityHandle());
	const EntityHandle doorHandle = prefabs.io.GetState().GetHandle(door);
	prefabs.io.AddComposite(frameEntity, u"Knob", nullptr, doorHandle).SetActive(false);
	const EntityPrefabComponent::Composites& whole = frameEntity.GetComposites();
	std::ostringstream bytes;
	file::OutFileStream stream(bytes, false);
	impl::saveAddedComposites(stream, whole, whole);
	const std::string data = bytes.str();

	// The parent positions as stored: -1 for the template entity, 0 for Door.
	const auto parentIndexAfter = [&data](const std::u16string& name) -> std::size_t
	{
		const std::string needle(reinterpret_cast<const char*>(name.data()), name.size() * 2);
		// Name, then the prefab value (a tag byte, 0 for none, else the
		// object key: its length and units), then the index.
		const std::size_t at = data.find(needle) + needle.size();
		if (data[at] == 0)
			return at + 1;
		std::uint32_t keyLength;
		std::memcpy(&keyLength, data.data() + at + 1, 4);
		return at + 1 + 4 + keyLength * 2;
	};
	std::int32_t doorParent;
	std::int32_t knobParent;
	std::memcpy(&doorParent, data.data() + parentIndexAfter(u"Door"), 4);
	std::memcpy(&knobParent, data.data() + parentIndexAfter(u"Knob"), 4);
	EXPECT_EQ(doorParent, -1);
	EXPECT_EQ(knobParent, 0);

	sys::SharedPtr<Prefab> copy = prefabs.Make(u"Copy");
	EntityPrefabComponent& copyEntity = EntityPrefabComponent::Get(*copy);
	file::InFileStream in(sys::StringView(data.data(), data.size()), false);
	prefabs.io.LoadAddedComposites(copyEntity, in);
	EXPECT_EQ(in.GetPosition(), in.GetSize());
	ASSERT_EQ(copyEntity.GetComposites().Size(), 2u);
	const Entity& readDoor = *copyEntity.GetComposites()[0].first.Get();
	const Entity& readKnob = *copyEntity.GetComposites()[1].first.Get();
	EXPECT_EQ(readDoor.GetName(), sys::WStringView(u"Door"));
	EXPECT_EQ(readDoor.GetPrefab(), prefabs.triple.Get());
	EXPECT_EQ(copyEntity.GetComposites()[0].second, copyEntity.GetEntityHandle());
	EXPECT_EQ(readKnob.GetName(), sys::WStringView(u"Knob"));
	EXPECT_EQ(copyEntity.GetComposites()[1].second, copyEntity.GetComposites()[0].first);
	EXPECT_FALSE(readKnob.IsActiveSelf());

	// A parent position that names no composite read before is refused.
	for (const std::int32_t bad : {1, 2, -2})
	{
		std::string damaged = data;
		std::memcpy(damaged.data() + parentIndexAfter(u"Knob"), &bad, 4);
		sys::SharedPtr<Prefab> target = prefabs.Make(u"Damaged");
		file::InFileStream damagedStream(sys::StringView(damaged.data(), damaged.size()), false);
		EXPECT_THROW(prefabs.io.LoadAddedComposites(EntityPrefabComponent::Get(*target), damagedStream), file::FileException) << bad;
	}
}
