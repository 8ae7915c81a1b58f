// The script package in a running engine: the enums with their numbers, the
// command-data kinds, the asset type, the node libraries and triggers, and
// its extensions and systems ahead of every other package's.

#include "tests/engine/Api/EngineTestSupport.h"

#include "engine/Asset2/Context.h"
#include "engine/Asset2/Registry.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/Enum.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Asset2/AssetIO.h"
#include "engine/Asset2/Storage.h"
#include "engine/Entity/Context.h"
#include "engine/Entity/Data/CompositeClass.h"
#include "engine/Entity/Data/CompositeDeclaration.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Event/Integration/EventData.h"
#include "engine/Event/Integration/EventPrefabComponent.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/EventAsset.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Game/Context.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneManager.h"
#include "engine/Player/Context.h"
#include "engine/Player/PlayerRegistry.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		std::int32_t scriptEnumNumber(const char16_t* type, const char16_t* value)
		{
			return core::EnumRegistry::GetEnumValue(core::TypeRegistry<core::Enum>::GetType(type), value).ToInt();
		}

		template <class Declarations>
		std::string firstDeclarationName(const Declarations& declarations)
		{
			return declarations.Size() == 0 ? std::string() : sys::toUtf8(declarations[0]->GetName());
		}

		// What the engine's package passes left behind, looked at in its first frame.
		void checkScriptPackage(const core::BaseContext& context)
		{
			const struct
			{
				const char16_t* type;
				const char16_t* value;
				std::int32_t number;
			} enums[] = {
				{u"EventVisibility", u"Public", 0},
				{u"EventVisibility", u"Private", 2},
				{u"GetterVisibility", u"Auto", 0},
				{u"GetterVisibility", u"Public", 1},
				{u"GetterVisibility", u"Private", 3},
				{u"MethodType", u"PureVirtual", 2},
				{u"MethodType", u"Static", 3},
				{u"VariableUnapplyMode", u"Set", 2},
			};
			for (const auto& entry : enums)
				EXPECT_EQ(scriptEnumNumber(entry.type, entry.value), entry.number) << sys::toUtf8(entry.type) << " " << sys::toUtf8(entry.value);

			const struct
			{
				const char16_t* name;
				std::vector<std::string> attributes;
			} commandData[] = {
				{u"MethodCallData", {"ExceptionGuarded"}},
				{u"BlockingData", {"IsBlocking"}},
				{u"OverwriteData", {"Overwrite"}},
				{u"BlockingOverwriteData", {"IsBlocking", "Overwrite"}},
				{u"VariableSetterData", {"UnapplyMode"}},
				{u"DelegateCleanup", {"Cleanup"}},
				{u"CustomTriggerActivateData", {"IsBlocking", "Overwrite"}},
				{u"BreakStructData", {"IsReference"}},
				{u"TriggerData", {"HasFinalizer"}},
			};
			for (const auto& kind : commandData)
			{
				SCOPED_TRACE(sys::toUtf8(kind.name));
				const CommandDataDeclaration* declaration = CommandDataRegistry::TryGetDeclaration(kind.name);
				ASSERT_NE(declaration, nullptr);
				std::vector<std::string> attributes;
				for (const auto& entry : declaration->GetEntries())
					attributes.push_back(sys::toUtf8(entry.GetName()));
				EXPECT_EQ(attributes, kind.attributes);
			}

			EXPECT_EQ(context.asset2->registry->GetTypeForExtention(u"event"), EventAsset::GetStaticType());

			// One node of each library and the built-in triggers.
			for (const char16_t* node : {u"Throw", u"EventInitTrigger", u"EventSaveLoadedTrigger"})
				EXPECT_NE(Registry::GetEntry(GLOBAL_SCOPE, node), nullptr) << sys::toUtf8(node);

			// The script package comes first among the engine's packages: its
			// extensions and systems lead every table.
			EXPECT_EQ(firstDeclarationName(context.game->gameManager.GetExtentionDeclarations()), "Event");
			EXPECT_EQ(firstDeclarationName(context.game->sceneManager.GetExtentionDeclarations()), "Event");
			EXPECT_EQ(firstDeclarationName(context.game->gameManager.GetSystemDeclarations()), "Events");
			EXPECT_EQ(firstDeclarationName(context.game->sceneManager.GetSystemDeclarations()), "Events");
			EXPECT_EQ(firstDeclarationName(context.player->registry->GetSystemDeclarations()), "Event");

			// Entities carry script data run by its own data system; prefabs carry
			// the script component behind the entity package's own (prefab component
			// ids are process-wide: the suite runs in a process of its own).
			EXPECT_NE(ecs::DataRegistry::GetDeclaration(u"Event"), nullptr);
			const auto systems = ecs::DataRegistry::CreateSystems(game::SceneContext(&context, nullptr, nullptr));
			EXPECT_TRUE(std::any_of(systems.begin(), systems.end(), [](const auto& system) { return dynamic_cast<const EventDataSystem*>(system.Get()) != nullptr; }));
			std::map<std::uint8_t, std::string> prefabComponents;
			for (const auto& [name, type] : ecs::PrefabRegistry::GetIONames())
				prefabComponents.emplace(type, sys::toUtf8(name));
			std::vector<std::string> prefabComponentNames;
			for (const auto& [type, name] : prefabComponents)
				prefabComponentNames.push_back(name);
			EXPECT_EQ(prefabComponentNames, (std::vector<std::string>{"Entity", "Event"}));

			// Prefabs and composite classes of the engine's storage take their
			// compiled classes once the script registry has made its runtime data.
			EXPECT_TRUE(Registry::onRuntimeDataCreated.IsConnected(core::Action<>::Bind<&storePrefabRuntimes>(context.asset2->storage)));
			EXPECT_TRUE(Registry::onRuntimeDataCreated.IsConnected(core::Action<>::Bind<&ecs::storeCompositeClassRuntimes>(context.asset2->storage)));
		}

		// A composite class read through the asset type the entity package registered: its declaration lands in the
		// engine's composite registry, with the variable of the class text the script IO wrote.
		sys::SharedPtr<ecs::CompositeClass> loadPackageCompositeClass(const core::BaseContext& context)
		{
			const asset2::Registry& registry = *context.asset2->registry;
			EXPECT_EQ(registry.GetTypeForExtention(u"composite"), ecs::CompositeClass::GetStaticType());
			const asset2::BaseAssetIO& io = *registry.GetRegisteredAssets().at(ecs::CompositeClass::GetStaticType()).io;
			const auto make = [&](const char16_t* name, std::uint64_t uid)
			{
				const sys::SharedPtr<asset2::BaseAsset> made = io.CreateDefaultAsset();
				sys::SharedPtr<ecs::CompositeClass> typed(static_cast<ecs::CompositeClass*>(made.Get()));
				typed->GetAssetData().Setup(name, std::u16string(name) + u".composite", sys::format(u"Game\\Composites\\{}.composite", name));
				typed->SetUID(uid);
				io.InitializeAsset(*typed);
				return typed;
			};
			sys::SharedPtr<ecs::CompositeClass> source = make(u"PackageSource", 0xC0A1);
			Instance& sourceClass = source->GetInstance();
			sourceClass.AddVariable(sys::Pointer<Variable>(new Variable(u"Power", core::Variable::FromValue(5), Visibility::Public, sourceClass)));
			const std::string text = context.event->io->SaveData(sourceClass);
			source->UnloadInstance();

			sys::SharedPtr<ecs::CompositeClass> lamp = make(u"PackageLamp", 0xC0A2);
			io.PreLoadAsset(*lamp, nullptr);
			io.LoadAsset(*lamp, nullptr, sys::StringView(text));
			context.event->io->HandleFinishLoading();
			io.FinalizeAsset(*lamp);
			const ecs::CompositeDeclaration* declaration = context.ecs->compositeRegistry->GetDeclaration(u"PackageLamp");
			EXPECT_NE(declaration, nullptr);
			if (declaration)
			{
				EXPECT_EQ(declaration->GetEntries().Size(), 1u);
				if (declaration->GetEntries().Size() == 1)
				{
					EXPECT_EQ(declaration->GetEntries()[0].GetName(), sys::WStringView(u"Power"));
				}
			}
			return lamp;
		}

		// A prefab with the engine's prefab components, as a prefab asset is made.
		sys::SharedPtr<ecs::Prefab> makePackagePrefab()
		{
			sys::SharedPtr<ecs::Prefab> prefab(new ecs::Prefab());
			prefab->GetAssetData().Setup(u"PackageCrate", u"PackageCrate.prefab", u"Game\\Prefabs\\PackageCrate.prefab");
			prefab->SetUID(0xC0A3);
			for (std::uint8_t type = 0; type < ecs::PrefabRegistry::GetNumComponents(); ++type)
				prefab->SetComponent(type, ecs::PrefabRegistry::GetIO(type).CreateDefault(*prefab));
			return prefab;
		}

		// The script registry's runtime-data signal, emitted as the registry emits it when it has made its runtime
		// data, refreshes what prefabs and composite classes of the engine's storage keep of their classes.
		void checkStoredRuntimesFollowTheSignal(const core::BaseContext& context)
		{
			asset2::Storage& storage = *context.asset2->storage;
			sys::SharedPtr<ecs::CompositeClass> lamp = loadPackageCompositeClass(context);
			sys::SharedPtr<ecs::Prefab> crate = makePackagePrefab();
			EventPrefabComponent& crateScript = EventPrefabComponent::Get(*crate);
			storage.AddLoadedAsset(*lamp, std::string());
			storage.AddLoadedAsset(*crate, std::string());

			RuntimeInstance lampRuntime;
			RuntimeInstance crateRuntime;
			lamp->GetInstance().SetRuntime(lampRuntime);
			crateScript.GetInstance()->SetRuntime(crateRuntime);
			EXPECT_EQ(lamp->TryGetRuntime(), nullptr);
			EXPECT_EQ(crateScript.GetRuntimeInstance(), nullptr);
			Registry::OnRuntimeDataCreated();
			EXPECT_EQ(lamp->TryGetRuntime(), &lampRuntime);
			EXPECT_EQ(crateScript.GetRuntimeInstance(), &crateRuntime);

			// Runtime data made again without the classes: both let go of the old forms.
			lamp->GetInstance().ClearRuntime();
			crateScript.GetInstance()->ClearRuntime();
			Registry::OnRuntimeDataCreated();
			EXPECT_EQ(lamp->TryGetRuntime(), nullptr);
			EXPECT_EQ(crateScript.GetRuntimeInstance(), nullptr);

			storage.RemoveAsset(*crate);
			storage.RemoveAsset(*lamp);
			// The classes hold counts of their assets: unloaded as the asset system unloads them.
			ecs::PrefabRegistry::GetIO(u"Event").Unload(*crate);
			context.asset2->registry->GetIOForAsset(*lamp).UnloadAsset(*lamp);
			EXPECT_EQ(context.ecs->compositeRegistry->GetDeclaration(u"PackageLamp"), nullptr);
		}
	}

	TEST(ScriptPackageTest, RegistersItsTypesNodesExtensionsAndSystemsInTheEngine)
	{
		vl::test::GameFolder::Get().WriteEngineData(0);
		vl::test::EnginePointer engine = vl::test::createEngine();
		const core::BaseContext* context = nullptr;
		asset2::Storage* storage = nullptr;
		bool checked = false;
		vl::test::HookState::s_hooks = {
			.constructed =
				[&](const core::BaseContext& made, api::BaseEngine&)
			{
				context = &made;
				storage = made.asset2->storage;
			},
			.run =
				[&](float)
			{
				checkScriptPackage(*context);
				checkStoredRuntimesFollowTheSignal(*context);
				checked = true;
				return false;
			},
		};
		{
			const file::WorkingDirectory bin = vl::test::GameFolder::Get().EnterBin();
			engine->Run<vl::test::HookState>();
		}
		vl::test::HookState::s_hooks = {};
		EXPECT_TRUE(checked);

		// The engine's teardown empties the script registry.
		engine.reset();
		EXPECT_EQ(Registry::GetEntry(GLOBAL_SCOPE, u"Throw"), nullptr);
		// Nothing is left connected to the storage that went with the engine.
		EXPECT_FALSE(Registry::onRuntimeDataCreated.IsConnected(core::Action<>::Bind<&storePrefabRuntimes>(storage)));
		EXPECT_FALSE(Registry::onRuntimeDataCreated.IsConnected(core::Action<>::Bind<&ecs::storeCompositeClassRuntimes>(storage)));
	}
}
