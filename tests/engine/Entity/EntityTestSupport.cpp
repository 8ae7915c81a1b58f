#include "tests/engine/Entity/EntityTestSupport.h"
#include "tests/engine/Entity/SystemTestSupport.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/Variable.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Core/BaseContext.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Package.h"
#include "engine/Asset2/Package.h"
#include "engine/Asset2/Registry.h"
#include "engine/Asset2/Storage.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/ObjectRegistry.h"
#include "sdk/System/Format.h"

#include <gtest/gtest.h>

namespace vl::test::ecs
{
	namespace
	{
		template <class Base, class Owner, class V>
		typename core::ReferenceAttributeEntry<Base>::AttributeTypeParam attribute(V defaultValue, V Owner::* member)
		{
			using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<Owner, V>>;
			return {core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(V(defaultValue))),
				sys::makePointer<core::AttributePolymorphicFunctions<Base, Inner>>(Inner(member))};
		}

		int s_spawnSignals = 0;

		// Never destroyed: prefabs of the storage hold entity states whose
		// pools must not outlive the registries at exit.
		asset2::Package& entitySuiteAssets()
		{
			static asset2::Package* package = new asset2::Package();
			return *package;
		}

		class Registration : public ::testing::Environment
		{
		public:
			void SetUp() override { registerTestTypes(); }
		};

		[[maybe_unused]] ::testing::Environment* const s_registration = ::testing::AddGlobalTestEnvironment(new Registration);
	}

	std::vector<std::string>& interpolationCalls()
	{
		static std::vector<std::string> calls;
		return calls;
	}

	vl::ecs::ComponentDeclaration Position::GenerateDeclaration()
	{
		vl::ecs::ComponentDeclaration::Entries entries;
		entries.EmplaceBack(u"X", attribute<vl::ecs::BaseComponent>(0.0f, &Position::x));
		entries.EmplaceBack(u"Y", attribute<vl::ecs::BaseComponent>(0.0f, &Position::y));
		return vl::ecs::ComponentDeclaration(u"Position", std::move(entries));
	}

	vl::ecs::ComponentDeclaration Health::GenerateDeclaration()
	{
		vl::ecs::ComponentDeclaration::Entries entries;
		entries.EmplaceBack(u"Value", attribute<vl::ecs::BaseComponent>(100, &Health::value));
		return vl::ecs::ComponentDeclaration(u"Health", std::move(entries));
	}

	vl::ecs::ComponentDeclaration Sprite::GenerateDeclaration()
	{
		return vl::ecs::ComponentDeclaration(u"Sprite", {});
	}

	vl::ecs::DataDeclaration Tally::GenerateDeclaration()
	{
		vl::ecs::DataDeclaration::Entries entries;
		entries.EmplaceBack(u"Count", attribute<vl::ecs::BaseData>(0, &Tally::count));
		return vl::ecs::DataDeclaration(u"Tally", std::move(entries));
	}

	vl::ecs::DataDeclaration Spawn::GenerateDeclaration()
	{
		vl::ecs::DataDeclaration::Entries entries;
		entries.EmplaceBack(u"Speed", attribute<vl::ecs::BaseData>(1.0f, &Spawn::speed));
		entries.EmplaceBack(u"Lives", attribute<vl::ecs::BaseData>(3, &Spawn::lives));
		vl::ecs::DataDeclaration::Entries spawnEntries;
		spawnEntries.EmplaceBack(u"Speed", attribute<vl::ecs::BaseData>(1.0f, &Spawn::speed));
		spawnEntries.EmplaceBack(u"Lives", attribute<vl::ecs::BaseData>(3, &Spawn::lives));
		return vl::ecs::DataDeclaration(u"Spawn", std::move(entries), std::move(spawnEntries));
	}

	int spawnSignalCount()
	{
		return s_spawnSignals;
	}

	void registerTestTypes()
	{
		static bool registered = false;
		if (registered)
			return;
		registered = true;
		vl::ecs::DataRegistry::onSpawnDataRegistered += [] { ++s_spawnSignals; };
		// The engine's own types first, as the engine registers them.
		core::EnumRegistry::RegisterEnum<core::ClassUsage>(u"ClassUsage",
			{{u"Default", core::ClassUsage::Default}, {u"Abstract", core::ClassUsage::Abstract}, {u"Final", core::ClassUsage::Final}});
		vl::ecs::Package package;
		package.OnRegisterTypes(core::BaseContext());
		package.OnRegisterAssets2(*entitySuiteAssets().GetContext().registry);
		vl::ecs::ComponentRegistry::RegisterComponent<Position>(CATEGORY_MAIN, true);
		vl::ecs::ComponentRegistry::RegisterComponent<Health>(CATEGORY_MAIN, false);
		vl::ecs::ComponentRegistry::RegisterComponent<Sprite>(CATEGORY_EXTRA, true);
		Tally::Register(u"Test\\Main");
		Spawn::Register(u"Test\\Main");
		vl::ecs::PrefabRegistry::RegisterComponentIO<Spawner, SpawnerIO>(u"Spawner");
		registerSystemTypes();
	}
}

namespace vl::test::ecs
{
	asset2::Storage& testAssetStorage()
	{
		return *entitySuiteAssets().GetContext().storage;
	}

	sys::SharedPtr<vl::ecs::Prefab> makeTestPrefab(sys::WStringView name, vl::ecs::Prefab* parent)
	{
		static unsigned int serial = 0;
		const std::uint64_t uid = asset2::createUID(sys::format(u"{}#{}", name, ++serial));
		const sys::SharedPtr<asset2::BaseAsset> asset = testAssetStorage().AquireAssetByUID(uid, vl::ecs::Prefab::GetStaticType());
		sys::SharedPtr<vl::ecs::Prefab> prefab(static_cast<vl::ecs::Prefab*>(asset.Get()));
		prefab->GetAssetData().Setup(name.ToString(), name.ToString() + u".prefab", u"Test\\Prefabs");
		prefab->SetIsLoaded(true);
		prefab->SetParent(parent);
		core::ObjectRegistry::RegisterSubType(vl::ecs::Prefab::GetStaticType(), prefab->GetUIDString(),
			parent ? sys::WStringView(parent->GetUIDString()) : sys::WStringView(), core::ClassUsage::Default, name);
		return prefab;
	}

	HierarchyFixture::HierarchyFixture()
	{
		state.SetComponentPoolGroup();
	}

	vl::ecs::Entity& HierarchyFixture::Add(int uid, const char16_t* name)
	{
		vl::ecs::Entity& entity = state.AppendEntityDirect(name, uid);
		state.GetPool().GetData<vl::ecs::ParentData>(entity).SetSelf(state.GetHandle(entity));
		return entity;
	}

	vl::ecs::Entity& HierarchyFixture::Get(int uid) const
	{
		return *state.GetEntityByUID(uid);
	}

	vl::ecs::ParentData& HierarchyFixture::Record(int uid) const
	{
		vl::ecs::Entity& entity = Get(uid);
		return entity.GetPool().GetData<vl::ecs::ParentData>(entity);
	}

	bool HierarchyFixture::Attach(int parent, int child, vl::ecs::ParentData::Report report)
	{
		return Record(parent).AddChild(Handle(child), report);
	}
}

namespace vl::test::ecs
{
	void Spawner::InitEntity(vl::ecs::Entity& entity)
	{
		initialised.push_back(entity.GetUID());
	}

	void Spawner::OnCreate(const vl::ecs::PrefabEntityCreateParams& params) const
	{
		vl::ecs::Entity& root = *params.root;
		const vl::ecs::EntityHandle rootHandle = root.GetPool().GetData<vl::ecs::ParentData>(root).GetSelfHandle();
		for (unsigned int i = 0; i < count; ++i)
		{
			vl::ecs::Entity& parent = *rootHandle.Get();
			const int uid = params.createUID();
			spawnedUids.push_back(uid);
			params.insert(*templateEntity, parent.GetPool().GetData<vl::ecs::ParentData>(parent), parent, uid);
		}
	}
}
