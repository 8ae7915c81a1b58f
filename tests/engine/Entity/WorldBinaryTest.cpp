// The built form of scene worlds: records against prefab templates read back
// into the same world (the text form serves as the witness), the build
// exclusion of prefabs, and damaged data refused with FileException.

#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Prefab/WorldBinary.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "tests/engine/Entity/CompositeTestSupport.h"
#include "tests/engine/Entity/EntityTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Gadget;
using vl::test::ecs::Health;
using vl::test::ecs::Position;
using vl::test::ecs::Sprite;
using vl::test::ecs::Tally;

namespace
{
	ParentData& builtRecordOf(Entity& entity)
	{
		return entity.GetPool().GetData<ParentData>(entity);
	}

	std::string builtWorldText(const EntityState& state)
	{
		yaml::OutDoc document(sys::makePointer<yaml::MapNode>());
		impl::saveWorld(*document.Root()->As<yaml::MapNode>(), state);
		return document.SaveData();
	}

	// House (Health 40) with Door, an instance of Frame with its Hinge, and
	// Window; a scene with one House instance changed in every part of its
	// record, a plain Lamp under it and a plain pair Loose/Leaf.
	class BuiltWorld
	{
	public:
		CompositeRegistry registry;
		CompositeRegistry* pointer = &registry;
		EntityPrefabComponentIO io;
		sys::SharedPtr<Prefab> frame = Make(u"Frame");
		sys::SharedPtr<Prefab> house = Make(u"House");
		EntityState state;

		BuiltWorld() : m_previous(impl::getCompositeRegistry())
		{
			registry.RegisterComposite(Gadget::Declaration());
			impl::setCompositeRegistry(&pointer);
			EntityPrefabComponent& frameEntity = EntityPrefabComponent::Get(*frame);
			io.AddComposite(frameEntity, u"Hinge", nullptr, frameEntity.GetEntityHandle());
			EntityPrefabComponent& houseEntity = EntityPrefabComponent::Get(*house);
			io.AddComposite(houseEntity, u"Door", frame.Get(), houseEntity.GetEntityHandle());
			Entity& window = io.AddComposite(houseEntity, u"Window", nullptr, houseEntity.GetEntityHandle());
			window.AttachComponent(Sprite::GetStaticType());
			Entity& houseTemplate = *houseEntity.GetEntityHandle().Get();
			houseTemplate.AttachComponent(Health::GetStaticType()).Cast<Health>().value = 40;
			CompositeData& templateComposites = houseTemplate.GetPool().GetData<CompositeData>(houseTemplate);
			for (const auto& [name, uid] : {std::pair{u"Kept", 7u}, std::pair{u"Lost", 8u}})
			{
				sys::SharedPtr<Gadget> gadget = Gadget::Make(name);
				gadget->SetUID(uid);
				templateComposites.AddCompositeAt(std::move(gadget), templateComposites.GetComposites().Size());
			}
			state.SetComponentPoolGroup();
		}
		~BuiltWorld() { impl::setCompositeRegistry(m_previous); }

		sys::SharedPtr<Prefab> Make(const char16_t* name)
		{
			sys::SharedPtr<Prefab> prefab = vl::test::ecs::makeTestPrefab(name);
			prefab->SetComponent(EntityPrefabComponent::GetStaticType(), io.CreateDefault(*prefab));
			return prefab;
		}

		Entity& Create(const char16_t* name, int uid, Prefab* prefab)
		{
			return impl::createEntityInState(
				state, prefab, [&]() -> Entity& { return state.AppendEntityDirect(name, uid); },
				[&](const Entity& prototype, int childUid, sys::FunctionRef<void(Entity&)> done) -> Entity&
				{
					const EntityHandle handle = state.GetHandle(state.InsertEntityDirect(prototype, childUid));
					done(*handle.Get());
					return *handle.Get();
				},
				{}, {}, false);
		}

		Entity& Composite(int root, const char16_t* name)
		{
			for (const EntityHandle& handle : builtRecordOf(*state.GetEntityByUID(root)).GetAllComposites())
				if (handle.Get()->GetName() == sys::WStringView(name))
					return *handle.Get();
			throw std::runtime_error("no composite");
		}

		// The instance 20 with every kind of change, Lamp (30) under it,
		// Loose (31) with Leaf (32).
		void Populate()
		{
			Create(u"House", 20, house.Get());
			Entity& root = *state.GetEntityByUID(20);
			root.DetachComponent(Health::GetStaticType());
			root.AttachComponent(Position::GetStaticType()).Cast<Position>().x = 3.0f;
			root.GetPool().GetData<Tally>(root).count = 5;
			root.SetSerialization(Serialization::Global);
			CompositeData& composites = root.GetPool().GetData<CompositeData>(root);
			composites.RemoveComposite(8);
			composites.GetComposite(7)->SetEnabled(false);
			sys::SharedPtr<Gadget> added = Gadget::Make(u"Added");
			added->level = 9;
			added->SetUID(11);
			composites.AddCompositeAt(std::move(added), 1);
			Entity& hinge = Composite(20, u"Hinge");
			hinge.GetPool().GetData<Tally>(hinge).count = 12;
			Composite(20, u"Window").SetActive(false);
			Composite(20, u"Window").DetachComponent(Sprite::GetStaticType());
			Create(u"Lamp", 30, nullptr).AttachComponent(Sprite::GetStaticType());
			Create(u"Loose", 31, nullptr);
			Create(u"Leaf", 32, nullptr);
			builtRecordOf(*state.GetEntityByUID(20)).AddChild(state.GetEntityHandle(30));
			builtRecordOf(*state.GetEntityByUID(31)).AddChild(state.GetEntityHandle(32));
			state.SetUID(50);
		}

		std::string Write(bool debug) const
		{
			std::ostringstream bytes;
			file::OutFileStream stream(bytes, debug);
			impl::saveWorldBinary(stream, state, nullptr);
			return bytes.str();
		}

	private:
		CompositeRegistry* const* m_previous;
	};

	void readBuiltWorld(const std::string& data, bool debug, EntityState& into, std::vector<int>* seen = nullptr)
	{
		file::InFileStream stream(sys::StringView(data.data(), data.size()), debug);
		impl::loadWorldBinary(stream, into, [&](Entity& entity) {
			if (seen)
				seen->push_back(entity.GetUID());
		});
		EXPECT_EQ(stream.GetPosition(), stream.GetSize());
	}
}

TEST(BuiltSceneWorld, ReadsBackTheWorldItWasWrittenFromInBothStreamForms)
{
	for (const bool debug : {false, true})
	{
		BuiltWorld world;
		world.Populate();
		const std::string data = world.Write(debug);
		EntityState loaded;
		loaded.SetComponentPoolGroup();
		std::vector<int> seen;
		readBuiltWorld(data, debug, loaded, &seen);

		EXPECT_EQ(seen.size(), world.state.GetEntities().Size()) << debug;
		EXPECT_EQ(loaded.GetUID(), 50u);
		ASSERT_NE(loaded.GetEntityByUID(20), nullptr);
		EXPECT_EQ(loaded.GetEntityByUID(20)->GetPrefab(), world.house.Get());
		// Everything the text form knows of the world came back, composite
		// UIDs, removed composites and the nested Hinge included.
		EXPECT_EQ(builtWorldText(loaded), builtWorldText(world.state)) << debug;
	}
}

TEST(BuiltSceneWorld, AnEntityEqualToItsTemplateIsStoredAsItsFlagsAndEmptyCounts)
{
	BuiltWorld world;
	world.Create(u"House", 20, world.house.Get());
	const Entity& entity = *world.state.GetEntityByUID(20);
	std::ostringstream bytes;
	file::OutFileStream stream(bytes, false);
	impl::saveEntityBinary(entity, stream, impl::getEntityFromPrefab(world.house.Get()));
	// Active, serialization, one count per data type, four list counts.
	EXPECT_EQ(bytes.str().size(), 2u + DataRegistry::GetNumData() + 4u);
}

TEST(BuiltSceneWorld, ExcludedPrefabsLeaveTheirInstancesOutOrStopTheBuild)
{
	BuiltWorld world;
	world.Populate();
	world.house->SetExcludeFromBuild(true);
	world.house->SetRemoveInstancesIfExcluded(true);
	EntityState loaded;
	loaded.SetComponentPoolGroup();
	readBuiltWorld(world.Write(false), false, loaded);
	EXPECT_EQ(loaded.GetEntityByUID(20), nullptr);
	EXPECT_NE(loaded.GetEntityByUID(30), nullptr);
	EXPECT_EQ(loaded.GetEntities().Size(), 3u);

	world.house->SetRemoveInstancesIfExcluded(false);
	test::LogCapture log;
	try
	{
		world.Write(false);
		FAIL() << "no build error";
	}
	catch (const VLBuildError& error)
	{
		EXPECT_NE(std::string(error.what()).find("Entity 'House"), std::string::npos) << error.what();
		EXPECT_NE(std::string(error.what()).find("while prefab is excluded"), std::string::npos) << error.what();
	}
}

TEST(BuiltSceneWorld, DamagedDataIsRefusedWithFileException)
{
	BuiltWorld world;
	world.Populate();
	const std::string data = world.Write(false);
	test::LogCapture log;

	// Cut short anywhere: never read as a smaller world.
	for (std::size_t size = 0; size < data.size(); ++size)
	{
		EntityState loaded;
		loaded.SetComponentPoolGroup();
		file::InFileStream stream(sys::StringView(data.data(), size), false);
		EXPECT_THROW(impl::loadWorldBinary(stream, loaded, {}), file::FileException) << size;
	}

	const auto patched = [&](const std::u16string& find, const std::u16string& replace, int shift = 0, int value = 0)
	{
		std::string copy = data;
		const std::string needle(reinterpret_cast<const char*>(find.data()), find.size() * 2);
		const std::size_t at = copy.find(needle);
		EXPECT_NE(at, std::string::npos);
		if (shift == 0)
			copy.replace(at, needle.size(), std::string(reinterpret_cast<const char*>(replace.data()), replace.size() * 2));
		else
			std::memcpy(copy.data() + at + needle.size() + shift - 4, &value, sizeof(value));
		return copy;
	};
	struct Case
	{
		const char* what;
		std::string data;
		const char* message;
	};
	const Case cases[] = {
		{"unknown component", patched(u"Sprite", u"Sprixe"), "unknown component 'Sprixe'"},
		{"repeated UID", patched(u"Loose", u"", 4, 20), "entity UID 20 twice"},
		{"missing child", patched(u"Lamp", u"", 4, 99), "names child 30"},
	};
	for (const Case& c : cases)
	{
		EntityState loaded;
		loaded.SetComponentPoolGroup();
		file::InFileStream stream(sys::StringView(c.data.data(), c.data.size()), false);
		try
		{
			impl::loadWorldBinary(stream, loaded, {});
			ADD_FAILURE() << c.what << ": read";
		}
		catch (const file::FileException& error)
		{
			EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
		}
	}

	// A debug stream notices a record read into another entity.
	const std::string debugData = world.Write(true);
	EntityState loaded;
	loaded.SetComponentPoolGroup();
	std::string swapped = debugData;
	const std::u16string lamp = u"Lamp";
	const std::string needle(reinterpret_cast<const char*>(lamp.data()), 8);
	const std::size_t at = swapped.find(needle);
	ASSERT_NE(at, std::string::npos);
	// The UID scalar follows the name: its debug size, then 30 -> 33.
	const int other = 33;
	std::memcpy(swapped.data() + at + 8 + 4, &other, sizeof(other));
	file::InFileStream stream(sys::StringView(swapped.data(), swapped.size()), true);
	EXPECT_THROW(impl::loadWorldBinary(stream, loaded, {}), file::FileException);
}
