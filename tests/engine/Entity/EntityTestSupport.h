#pragma once
// The component and data types the entity suite shares. They are registered
// once, before any test runs, in this order: the entity package's own types
// (the data type Parent), components Position (interpolated), Health, Sprite
// (interpolated); data types Tally and Spawn.

#include "engine/Entity/Data/Component.h"
#include "engine/Entity/Data/Data.h"
#include "engine/Entity/Data/DataDeclaration.h"
#include "engine/Entity/Data/PrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/ParentData.h"

#include <string>
#include <vector>

namespace vl::asset2
{
	class Storage;
}

namespace vl::test::ecs
{
	// What the interpolated types were asked to copy, in call order.
	std::vector<std::string>& interpolationCalls();

	struct Position final : vl::ecs::Component<Position>
	{
		float x = 0.0f;
		float y = 0.0f;
		static vl::ecs::ComponentDeclaration GenerateDeclaration();
		void CopyInterpolateState() { interpolationCalls().push_back("Position"); }
	};

	struct Health final : vl::ecs::Component<Health>
	{
		int value = 100;
		static vl::ecs::ComponentDeclaration GenerateDeclaration();
	};

	struct Sprite final : vl::ecs::Component<Sprite>
	{
		int frame = 0;
		static vl::ecs::ComponentDeclaration GenerateDeclaration();
		void CopyInterpolateState() { interpolationCalls().push_back("Sprite"); }
	};

	// A counter and a text per entity.
	class Tally final : public vl::ecs::Data<Tally>
	{
	public:
		int count = 0;
		std::u16string label;
		static vl::ecs::DataDeclaration GenerateDeclaration();
	};

	// A data type with two spawn attributes.
	class Spawn final : public vl::ecs::Data<Spawn>
	{
	public:
		float speed = 1.0f;
		int lives = 3;
		static vl::ecs::DataDeclaration GenerateDeclaration();
	};

	// A prefab component that spawns `count` copies of a template entity as
	// children of the root, and records the roots it initialised.
	class Spawner final : public vl::ecs::PrefabComponent<Spawner>
	{
	public:
		const vl::ecs::Entity* templateEntity = nullptr;
		unsigned int count = 0;
		std::vector<int> initialised;
		mutable std::vector<int> spawnedUids;

		void InitEntity(vl::ecs::Entity& entity) override;
		void OnCreate(const vl::ecs::PrefabEntityCreateParams& params) const override;
		// The root it initialises and the copies.
		unsigned int CountSpawnedEntities() const override { return 1 + count; }
	};

	class SpawnerIO final : public vl::ecs::PrefabComponentIO<Spawner>
	{
	private:
		sys::Pointer<Spawner> OnCreateDefault(const vl::ecs::Prefab&) const override { return sys::makePointer<Spawner>(); }
		void OnSaveYAML(yaml::MapNode&, const Spawner&, const vl::ecs::Prefab*) const override {}
		void OnSaveBinary(file::OutFileStream&, const Spawner&, const vl::ecs::Prefab*) const override {}
	};

	// The categories the suite's types are registered under.
	inline constexpr char16_t CATEGORY_MAIN[] = u"Test\\Main";
	inline constexpr char16_t CATEGORY_EXTRA[] = u"Test\\Extra";

	// How often onSpawnDataRegistered fired during the suite's registration.
	int spawnSignalCount();

	void registerTestTypes();

	// The suite's asset storage, in which the prefab type is registered; it
	// lives as long as the process.
	asset2::Storage& testAssetStorage();
	// A prefab made in code: a fresh loaded asset of the suite's storage with
	// its own UID and a registered sub-type, named `name`.
	sys::SharedPtr<vl::ecs::Prefab> makeTestPrefab(sys::WStringView name, vl::ecs::Prefab* parent = nullptr);

	// An entity state with the registered pools whose entities carry their
	// own handle in their hierarchy record.
	class HierarchyFixture
	{
	public:
		HierarchyFixture();
		vl::ecs::EntityState state;

		vl::ecs::Entity& Add(int uid, const char16_t* name = u"E");
		vl::ecs::Entity& Get(int uid) const;
		vl::ecs::ParentData& Record(int uid) const;
		vl::ecs::EntityHandle Handle(int uid) const { return state.GetEntityHandle(uid); }
		// Attaches child under parent; returns whether it was attached.
		bool Attach(int parent, int child, vl::ecs::ParentData::Report report = {});
	};
}
