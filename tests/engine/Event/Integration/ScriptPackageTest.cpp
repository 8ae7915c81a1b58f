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
#include "engine/Entity/Data/CompositeClass.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Event/Integration/EventData.h"
#include "engine/Event/Integration/EventPrefabComponent.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/EventAsset.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/Context.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneManager.h"
#include "engine/Player/Context.h"
#include "engine/Player/PlayerRegistry.h"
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
