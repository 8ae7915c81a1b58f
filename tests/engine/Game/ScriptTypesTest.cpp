#include "engine/Game/ScriptTypes.h"

#include "engine/Core/Enum.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/Object.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameIO.h"
#include "engine/Game/GlobalLayer.h"
#include "engine/Game/ObjectAccessors.h"
#include "engine/Game/SaveVersion.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneStorage.h"
#include "samples/Builder/BuildContext.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/Exception.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Game/GameTestSupport.h"
#include "tests/engine/Game/SceneTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::game;
namespace fs = std::filesystem;

namespace
{
	// The messages a lookup reports through its parse context.
	struct Reports
	{
		std::vector<std::string> messages;
		void Add(sys::StringView message) { messages.push_back(message.ToString()); }
	};

	Scene& addScene(SceneStorage& storage, std::u16string name, std::uint64_t uid)
	{
		sys::Pointer<Scene> scene = sys::makePointer<Scene>(std::move(name), u"Scenes/");
		scene->SetUID(uid);
		return storage.AddScene(std::move(scene));
	}

	template <class Accessor>
	void* lookUp(const Accessor& accessor, typename Accessor::KeyView key, Reports& reports)
	{
		// The context refers to the callable, which must outlive it.
		const auto report = [&reports](sys::StringView message) { reports.Add(message); };
		const core::VariableParseContext context(report, core::makeNoneSelfContext());
		return accessor.GetObject(key, core::NO_SUB_TYPE, context).GetObjectPtr();
	}

}

TEST(SceneAccessorTest, KeysAreUIDTextsAndUnknownUIDsGiveOneStoredPlaceholder)
{
	SceneStorage storage;
	Scene& town = addScene(storage, u"Town", 0x2A);
	const SceneAccessor accessor(storage);
	Reports reports;

	EXPECT_EQ(accessor.GetKeyPtr(&town), u"000000000000002A");
	EXPECT_EQ(accessor.GetKeyPtr(nullptr), u"NULL");
	EXPECT_EQ(accessor.DisplayStringFromPtr(&town), u"Town");
	EXPECT_EQ(lookUp(accessor, u"000000000000002A", reports), &town);

	// The null key gives null quietly; an empty key is reported.
	EXPECT_EQ(lookUp(accessor, u"NULL", reports), nullptr);
	EXPECT_TRUE(reports.messages.empty());
	EXPECT_EQ(lookUp(accessor, u"", reports), nullptr);
	EXPECT_EQ(reports.messages, (std::vector<std::string>{"Failed to access object with key '', no such object exists."}));

	// A UID nobody knows yet: a placeholder that the storage keeps and hands out again.
	auto* placeholder = static_cast<Scene*>(lookUp(accessor, u"00000000000000FF", reports));
	ASSERT_NE(placeholder, nullptr);
	EXPECT_EQ(placeholder->GetName(), u"<UNKNOWN_NAME>");
	EXPECT_EQ(placeholder->GetUID(), 0xFFu);
	EXPECT_EQ(storage.GetScene(0xFF), placeholder);
	EXPECT_EQ(lookUp(accessor, u"00000000000000FF", reports), placeholder);
	EXPECT_EQ(storage.Size(), 2u);
}

TEST(SceneAccessorTest, RegisteredAccessorFollowsTheLatestStorageAndForgetsDestroyedOnes)
{
	const auto registered = []
	{ return dynamic_cast<const SceneAccessor*>(core::ObjectRegistry::GetObjectAccessor(core::ObjectHelper<Scene>::GetStaticType())); };
	Reports reports;
	{
		test::game::EngineContext first;
		registerGameScriptTypes(first.sceneStorage);
		test::game::EngineContext second;
		Scene& town = addScene(second.sceneStorage, u"Town", 0x2A);
		registerGameScriptTypes(second.sceneStorage);
		ASSERT_NE(registered(), nullptr);
		EXPECT_EQ(lookUp(*registered(), u"000000000000002A", reports), &town);
	}
	// Both storages are gone: the key finds nothing rather than freed memory.
	EXPECT_EQ(lookUp(*registered(), u"000000000000002A", reports), nullptr);
	EXPECT_EQ(reports.messages.size(), 1u);
}

TEST(GlobalLayerAccessorTest, KeysResolveInTheCurrentGamesSettingsWhileTheyExist)
{
	test::game::EngineContext engine;
	registerGameScriptTypes(engine.sceneStorage);
	const auto* accessor =
		dynamic_cast<const GlobalLayerAccessor*>(core::ObjectRegistry::GetObjectAccessor(core::ObjectHelper<GlobalLayer>::GetStaticType()));
	ASSERT_NE(accessor, nullptr);
	Reports reports;

	{
		Game project(u"Harbour");
		Game::Extentions extentions;
		extentions.EmplaceBack(sys::makePointer<SceneGameExtention>(engine.context));
		project.AddExtentions(std::move(extentions));
		auto& settings = static_cast<SceneGameExtention&>(*project.GetExtentions()[0]);
		settings.OnLoad("Scenes:\n\tVersion: 1\n\tUID: 4\n\tGlobalLayers: {3: Night}\n");
		// Every registered accessor hears of the new game.
		core::ObjectRegistry::SetGame(project);

		GlobalLayer* night = settings.GetGlobalLayer(3);
		EXPECT_EQ(lookUp(*accessor, 3, reports), night);
		EXPECT_EQ(accessor->GetKeyPtr(night), 3);
		EXPECT_EQ(accessor->GetKeyPtr(nullptr), -1);
		EXPECT_EQ(accessor->DisplayStringFromPtr(night), u"Night (3)");
		EXPECT_EQ(&settings.AquireGlobalLayer(3), night);
		EXPECT_THROW(settings.AquireGlobalLayer(2), VLRuntimeError);

		EXPECT_EQ(lookUp(*accessor, -1, reports), nullptr);
		EXPECT_TRUE(reports.messages.empty());
		EXPECT_EQ(lookUp(*accessor, 2, reports), nullptr);
		EXPECT_EQ(reports.messages, (std::vector<std::string>{"Failed to access object with key '2', no such object exists."}));
	}

	// The game and its settings are gone: a lookup finds nothing instead of reading freed memory.
	reports.messages.clear();
	EXPECT_EQ(lookUp(*accessor, 3, reports), nullptr);
	EXPECT_EQ(reports.messages.size(), 1u);
}

TEST(SceneLayerAccessorTest, KeysJoinTheSceneUIDAndTheLayerName)
{
	test::game::EngineContext engine;
	Scene& harbour = addScene(engine.sceneStorage, u"Harbour", 0x2A);
	SceneLayer& water = harbour.AddLayer(sys::makePointer<SceneLayer>(harbour, u"Water"));
	SceneLayer& deep = harbour.AddLayer(sys::makePointer<SceneLayer>(harbour, u"Deep::Sea"));
	const SceneLayerAccessor accessor(engine.sceneStorage);
	Reports reports;

	EXPECT_EQ(accessor.GetKeyPtr(&water), u"000000000000002A::Water");
	EXPECT_EQ(lookUp(accessor, u"000000000000002A::Water", reports), &water);
	// Everything after the first "::" is the layer's name.
	EXPECT_EQ(lookUp(accessor, u"000000000000002A::Deep::Sea", reports), &deep);
	EXPECT_EQ(accessor.DisplayStringFromPtr(&water), water.MakeDisplayString());

	harbour.RenameLayer(water, u"Sea");
	EXPECT_EQ(lookUp(accessor, u"000000000000002A::Water", reports), nullptr);
	EXPECT_EQ(lookUp(accessor, u"000000000000002A", reports), nullptr);

	const test::LogCapture log;
	EXPECT_EQ(lookUp(accessor, u"0000000000000099::Water", reports), nullptr);
	EXPECT_EQ(log.Messages("GAME"),
		(std::vector<std::string>{"Error: No scene with UID '0000000000000099' exists trying to access layer '0000000000000099::Water'"}));
}

TEST(GameScriptTypesTest, RegistrationEntersTheFiveTypes)
{
	test::game::EngineContext engine;
	registerGameScriptTypes(engine.sceneStorage);

	struct ObjectCase
	{
		std::uint8_t index;
		sys::WStringView name;
		std::uint8_t staticIndex;
		const std::string& staticName;
	};
	const ObjectCase objects[] = {
		{core::ObjectHelper<Scene>::GetStaticType(), u"Scene", ScriptTypeStatics<Scene>::s_index, ScriptTypeStatics<Scene>::s_name},
		{core::ObjectHelper<GlobalLayer>::GetStaticType(), u"GlobalLayer", ScriptTypeStatics<GlobalLayer>::s_index, ScriptTypeStatics<GlobalLayer>::s_name},
		{core::ObjectHelper<SceneLayer>::GetStaticType(), u"SceneLayer", ScriptTypeStatics<SceneLayer>::s_index, ScriptTypeStatics<SceneLayer>::s_name},
	};
	for (const ObjectCase& object : objects)
	{
		SCOPED_TRACE(sys::narrowString(object.name));
		EXPECT_EQ(core::TypeRegistry<core::Object>::GetName(object.index), object.name);
		EXPECT_NE(core::ObjectRegistry::GetObjectAccessor(object.index), nullptr);
		const event::ObjectBytecodeRegistry::Entry& entry = event::ObjectBytecodeRegistry::GetEntry(object.index);
		EXPECT_EQ(entry.m_name, object.name);
		EXPECT_FALSE(event::ObjectBytecodeRegistry::IsRefCountable(object.index));
		EXPECT_FALSE(event::ObjectBytecodeRegistry::IsIndirectType(object.index));
		EXPECT_EQ(object.staticIndex, object.index);
		EXPECT_EQ(object.staticName, sys::narrowString(object.name));
	}
	EXPECT_EQ(event::ObjectBytecodeRegistry::GetEntry(core::ObjectHelper<Scene>::GetStaticType()).m_isValidPointer, nullptr);

	// Only a global layer has a validity test: "<MISSING>" and null are not valid.
	const auto& layers = event::ObjectBytecodeRegistry::GetEntry(core::ObjectHelper<GlobalLayer>::GetStaticType());
	const GlobalLayer missing(u"<MISSING>", 1);
	const GlobalLayer night(u"Night", 2);
	ASSERT_NE(layers.m_isValidPointer, nullptr);
	EXPECT_FALSE(layers.m_isValidPointer(nullptr));
	EXPECT_FALSE(layers.m_isValidPointer(&missing));
	EXPECT_TRUE(layers.m_isValidPointer(&night));
	EXPECT_FALSE(layers.m_isValidReference(&missing));

	const std::uint8_t stage = core::EnumHelper<ReleaseStage>::GetStaticType();
	const auto values = core::EnumRegistry::GetEnumValues(stage);
	ASSERT_EQ(values.Size(), 4);
	const char16_t* names[] = {u"Alpha", u"Beta", u"Demo", u"Release"};
	for (std::uint8_t i = 0; i < 4; ++i)
		EXPECT_EQ(core::EnumRegistry::GetEnumValueName(core::EnumRegistry::GetEnumValue(stage, names[i])), sys::WStringView(names[i]));

	const std::uint8_t version = core::StructHelper<SaveVersion>::GetStaticType();
	EXPECT_EQ(core::StructRegistry::GetStructSize(version), 16u);
	EXPECT_EQ(ScriptTypeStatics<SaveVersion>::s_index, version);
	EXPECT_EQ(ScriptTypeStatics<SaveVersion>::s_name, "SaveVersion");
}

TEST(StartSceneTest, TextProjectNamesItsStartSceneByUID)
{
	sample::BuildContext engine;
	const fs::path folder = test::game::newFolder("StartScene");
	test::writeFileBytes(folder / "Orchard.vproject", "Project:\n\tVersion: 3\n\tName: 'Orchard'\n\tPreferGameFolderForConfig: 1\n\tExtentions:\n"
													  "\t\tScenes:\n\t\t\tAttributes: {StartScene: 000000000000A11C}\n");
	test::writeFileBytes(folder / "Game" / "Data" / "Scenes.vyml", "Scenes:\n\tVersion: 1\n\tUID: 0\n");
	test::game::writeScene(folder / "Game" / "Scenes" / "Orchard", "Scene:\n\tVersion: 2\n\tUID: 000000000000A11C\n");

	const sys::Pointer<Game> project = GameIO(engine.GetGameManager()).Load(file::fromFsPath(folder / "Orchard.vproject"), engine.GetContext());
	const Scene* start = test::game::extention<SceneGameExtention>(*project).GetStartScene();
	ASSERT_NE(start, nullptr);
	// The reference was read before the scene list: the scene found later is that same scene.
	EXPECT_EQ(start, engine.GetContext().game->sceneStorage.GetScene(0xA11C));
	EXPECT_EQ(start->GetName(), u"Orchard");
}
