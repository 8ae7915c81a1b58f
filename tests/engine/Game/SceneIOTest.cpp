#include "engine/Game/SceneIO.h"

#include "engine/Core/ObjectAccessor.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameIO.h"
#include "engine/Game/GlobalLayer.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "engine/Game/ScriptTypes.h"
#include "engine/Gfx/BlockFiles.h"
#include "engine/System/Uuid.h"
#include "samples/Builder/BuildContext.h"
#include "samples/Builder/ProjectBuilder.h"
#include "sdk/File/FileException.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/WorkingDirectory.h"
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
using vl::test::game::Banner;
using vl::test::game::Chest;
using vl::test::game::Tiles;
using vl::test::game::find;
using vl::test::game::sceneDocument;
using vl::test::game::sceneEvents;
using vl::test::game::writeScene;
namespace fs = std::filesystem;

namespace
{
	const std::string TownDocument = sceneDocument("000000000000002A", 5, "sword", {"Ground:grass", "Sky:cloud"}, 2, true);
	const std::string CaveDocument = sceneDocument("", 1, "torch", {"Deep:rock"}, 1);

	// With LF line ends (the writer ends lines with CR LF).
	std::string readScene(const fs::path& folder)
	{
		std::string text = test::readFileBytes(folder / "Scene.vscene2");
		std::erase(text, '\r');
		return text;
	}

	// The scene types registered with a test engine of its own.
	class SceneIOTest : public ::testing::Test
	{
	protected:
		SceneIOTest() { test::game::registerSceneTypes(m_engine.context); }

		// A folder "Scenes" with the scene folders Town and Caves/Cave.
		fs::path WriteScenes()
		{
			const fs::path scenes = test::game::newFolder("SceneFiles") / "Scenes";
			writeScene(scenes / "Town", TownDocument);
			writeScene(scenes / "Caves" / "Cave", CaveDocument);
			return scenes;
		}

		void Find(const fs::path& folder) { m_engine.sceneIO.FindScenes(file::fromFsPath(folder), m_game, m_engine.context); }
		Scene& FindOne(const fs::path& folder)
		{
			return m_engine.sceneIO.FindSceneFromFile(file::fromFsPath(folder / "Scene.vscene2"), m_game, m_engine.context);
		}
		Scene* ByName(sys::WStringView name)
		{
			for (const auto& [uid, scene] : m_engine.sceneStorage)
				if (scene->GetName() == name)
					return scene.Get();
			return nullptr;
		}
		void PreLoadAll()
		{
			for (const auto& [uid, scene] : m_engine.sceneStorage)
				m_engine.sceneIO.PreLoadScene(*scene);
		}
		void Load(Scene& scene) { m_engine.sceneManager.LoadScene(scene, m_game, m_engine.context); }

		test::game::EngineContext m_engine;
		const Game m_game{u"Scenes"};
	};

	TEST_F(SceneIOTest, FindScenesRegistersEveryFolderAndPreLoadsItsSettings)
	{
		const fs::path scenes = WriteScenes();
		sceneEvents().clear();
		Find(scenes);
		ASSERT_EQ(m_engine.sceneStorage.Size(), 2u);

		Scene* town = m_engine.sceneStorage.GetScene(0x2A);
		ASSERT_NE(town, nullptr);
		EXPECT_EQ(town->GetName(), u"Town");
		EXPECT_EQ(town->GetPath(), sys::WStringView(file::fromFsPath(scenes / "Town")));
		EXPECT_EQ(m_engine.sceneStorage.GetSceneByPath(town->GetPath()), town);
		EXPECT_TRUE(town->KeepLoaded());
		EXPECT_FALSE(town->IsDirty());
		EXPECT_FALSE(town->IsLoaded());
		EXPECT_TRUE(town->IsPreLoaded());
		ASSERT_EQ(town->GetLayers().Size(), 2u);
		EXPECT_EQ(town->GetLayers()[0].first, u"Ground");
		EXPECT_EQ(town->GetLayer(u"Sky").GetOrder(), 1);
		EXPECT_TRUE(town->GetLayer(u"Sky").IsSerializable());

		// Version 1: no UID in this one, so it is made from the name; not kept loaded; dirty.
		Scene* cave = ByName(u"Cave");
		ASSERT_NE(cave, nullptr);
		EXPECT_NE(cave->GetUID(), Scene::INVALID_UID);
		EXPECT_EQ(cave->GetUID() & 0xFFFFFFFF, sys::hashName(u"Cave") & 0xFFFFFFFF);
		EXPECT_FALSE(cave->KeepLoaded());
		EXPECT_TRUE(cave->IsDirty());

		// Settings are read only on pre-loading; contents only on loading.
		EXPECT_EQ(find<Chest>(*town).m_gold, 0);
		PreLoadAll();
		EXPECT_EQ(find<Chest>(*town).m_gold, 5);
		EXPECT_EQ(find<Tiles>(town->GetLayer(u"Ground")).m_tint, 2);
		EXPECT_EQ(find<Chest>(*town).m_items, u"");
		EXPECT_EQ(std::count(sceneEvents().begin(), sceneEvents().end(), "Chest OnPreLoad Town"), 1);

		Load(*town);
		EXPECT_EQ(find<Chest>(*town).m_items, u"sword");
		EXPECT_EQ(find<Tiles>(town->GetLayer(u"Sky")).m_cells, u"cloud");

		// A folder that does not exist holds no scenes.
		Find(scenes / "Nowhere");
		EXPECT_EQ(m_engine.sceneStorage.Size(), 2u);
	}

	TEST_F(SceneIOTest, StructureAttributeIsAssembledFromMembersStoredBesideTheAttributes)
	{
		const fs::path folder = test::game::newFolder("SceneFiles") / "Vault";
		writeScene(folder, "Scene:\n\tVersion: 2\n\tUID: 7\n\tExtentions:\n\t\tChest:\n\t\t\tAttributes:\n\t\t\t\tGold: 3\n\t\t\t\tX: 4\n"
						   "\t\t\t\tHeight: 9\n\tLayers: {}\n");
		Scene& vault = FindOne(folder);
		find<Chest>(vault).m_area = {1, 1, 1, 1};
		m_engine.sceneIO.PreLoadScene(vault);
		EXPECT_EQ(find<Chest>(vault).m_gold, 3);
		EXPECT_EQ(find<Chest>(vault).m_area, (math::Rect<int>{4, 0, 0, 9}));
	}

	TEST_F(SceneIOTest, SavedTextReadsBackEqual)
	{
		const fs::path scenes = WriteScenes();
		Find(scenes);
		PreLoadAll();
		Scene& town = *m_engine.sceneStorage.GetScene(0x2A);
		Scene& cave = *ByName(u"Cave");
		Load(town);
		Load(cave);
		find<Chest>(town).m_area = {1, 2, 3, 4};
		find<Tiles>(town.GetLayer(u"Sky")).m_cells = u"rain";

		m_engine.sceneIO.SaveScene(town, true);
		m_engine.sceneIO.SaveScene(cave, true);
		// Extensions in name order, defaults left out, layers in layer order.
		const std::string text = readScene(scenes / "Town");
		EXPECT_NE(text.find("\tVersion: 2\n\tUID: 000000000000002A\n\tKeepLoaded: 1\n"), std::string::npos) << text;
		EXPECT_LT(text.find("\t\tBanner:"), text.find("\t\tChest:")) << text;
		EXPECT_NE(text.find("\t\t\tAttributes: {}"), std::string::npos) << text;
		EXPECT_LT(text.find("\t\tGround:"), text.find("\t\tSky:")) << text;
		EXPECT_EQ(text.find("Tint: 0"), std::string::npos) << text;
		// The version 1 scene is written as version 2, with its flag.
		EXPECT_NE(readScene(scenes / "Caves" / "Cave").find("\tVersion: 2\n\tUID: "), std::string::npos);
		EXPECT_NE(readScene(scenes / "Caves" / "Cave").find("\tKeepLoaded: 0\n"), std::string::npos);

		test::game::EngineContext other;
		test::game::registerSceneTypes(other.context);
		other.sceneIO.FindScenes(file::fromFsPath(scenes), m_game, other.context);
		for (const auto& [uid, scene] : other.sceneStorage)
		{
			other.sceneIO.PreLoadScene(*scene);
			other.sceneManager.LoadScene(*scene, m_game, other.context);
		}
		ASSERT_EQ(other.sceneStorage.Size(), 2u);
		test::game::expectSameScene(town, *other.sceneStorage.GetScene(0x2A));
		test::game::expectSameScene(cave, *other.sceneStorage.GetScene(cave.GetUID()));
	}

	TEST_F(SceneIOTest, PartialSaveWritesNoFileAndOnlyExternalExtentionsSave)
	{
		const fs::path scenes = WriteScenes();
		Find(scenes);
		sceneEvents().clear();
		m_engine.sceneIO.SaveScene(*m_engine.sceneStorage.GetScene(0x2A), false);
		EXPECT_EQ(sceneEvents(), (std::vector<std::string>{"Banner OnSave Town"}));
		EXPECT_EQ(readScene(scenes / "Town"), TownDocument);
	}

	TEST_F(SceneIOTest, MissingEntriesLoadAsNewAndMarkTheSceneDirty)
	{
		const fs::path folder = test::game::newFolder("SceneFiles") / "Bare";
		writeScene(folder, "Scene:\n\tVersion: 2\n\tUID: 0B\n\tLayers:\n\t\tGround: {}\n");
		Scene& bare = FindOne(folder);
		EXPECT_FALSE(bare.KeepLoaded());
		EXPECT_FALSE(bare.IsDirty());
		m_engine.sceneIO.PreLoadScene(bare);

		const test::LogCapture log;
		Load(bare);
		EXPECT_TRUE(bare.IsDirty());
		EXPECT_EQ(find<Chest>(bare).m_items, u"new");
		EXPECT_EQ(log.Messages("GAME"), (std::vector<std::string>{
											"Warning: Scene 'Bare' is missing extention entry 'Chest'. Default extention entry created.",
											"Warning: Scene 'Bare' is missing extention entry 'Banner'. Default extention entry created."}));
	}

	TEST_F(SceneIOTest, MalformedDocumentsFailAndLeaveTheScenesUntouched)
	{
		const fs::path scenes = WriteScenes();
		Find(scenes);
		PreLoadAll();
		Scene& town = *m_engine.sceneStorage.GetScene(0x2A);
		Load(town);

		// Each reuses the town's UID where it has one: a broken file must not touch it.
		const struct
		{
			const char* what;
			std::string document;
		} cases[] = {
			{"no YAML", "Scene: [\n"},
			{"no root", "Level:\n\tVersion: 2\n\tUID: 000000000000002A\n"},
			{"no version", "Scene:\n\tUID: 000000000000002A\n\tLayers: {}\n"},
			{"newer version", sceneDocument("000000000000002A", 9, "junk", {"Other:junk"}, 3)},
		};
		for (const auto& entry : cases)
		{
			const fs::path folder = test::game::newFolder("Broken");
			writeScene(folder, entry.document);
			const std::u16string before = file::getCurrentPath();
			EXPECT_THROW(FindOne(folder), file::FileException) << entry.what;
			EXPECT_EQ(file::getCurrentPath(), before) << entry.what;
			EXPECT_EQ(m_engine.sceneStorage.Size(), 2u) << entry.what;
			EXPECT_EQ(town.GetName(), u"Town");
			EXPECT_TRUE(town.IsLoaded());
			EXPECT_EQ(m_engine.sceneManager.GetUseCount(town), 1);
			EXPECT_EQ(find<Chest>(town).m_items, u"sword") << entry.what;
			ASSERT_EQ(town.GetLayers().Size(), 2u) << entry.what;
		}

		// A whole walk stops at the broken file; the scenes found before stay.
		writeScene(scenes / "Zzz", "Scene: [\n");
		EXPECT_THROW(Find(scenes), file::FileException);
		EXPECT_TRUE(town.IsLoaded());
		EXPECT_EQ(find<Chest>(town).m_items, u"sword");
	}

	TEST_F(SceneIOTest, UnknownOlderVersionWarnsAndReadsLikeTheCurrentOne)
	{
		const fs::path folder = test::game::newFolder("SceneFiles") / "Old";
		writeScene(folder, sceneDocument("0C", 2, "coin", {"Ground:sand"}, 0, true));
		const test::LogCapture log;
		Scene& old = FindOne(folder);
		EXPECT_EQ(log.Messages("GAME"), (std::vector<std::string>{"Warning: Unknown Scene file version 0. Supported: (1, 2)."}));
		EXPECT_TRUE(old.KeepLoaded());
		EXPECT_EQ(old.GetUID(), 0x0Cu);
		EXPECT_EQ(old.GetLayers().Size(), 1u);
	}

	TEST_F(SceneIOTest, SameUidInTwoFoldersKeepsOneConsistentScene)
	{
		const fs::path scenes = test::game::newFolder("SceneFiles") / "Scenes";
		writeScene(scenes / "East", sceneDocument("00000000000000EE", 1, "east", {"EastLayer:e"}));
		writeScene(scenes / "West", sceneDocument("00000000000000EE", 2, "west", {"WestLayer:w"}));
		const test::LogCapture log;
		Find(scenes);
		ASSERT_EQ(m_engine.sceneStorage.Size(), 1u);
		ASSERT_EQ(log.Entries().size(), 1u);
		EXPECT_EQ(log.Entries()[0].type, sys::LogType::Warning);
		EXPECT_NE(log.Entries()[0].message.find("has the UID 00000000000000EE of the scene"), std::string::npos) << log.Entries()[0].message;

		// Whichever folder came first, name, path, layers and contents are all its own.
		Scene& scene = *m_engine.sceneStorage.GetScene(0xEE);
		const std::string kept = sys::toUtf8(scene.GetName());
		ASSERT_TRUE(kept == "East" || kept == "West") << kept;
		const std::u16string expectedLayer = sys::fromUtf8(kept + "Layer");
		EXPECT_EQ(scene.GetPath(), sys::WStringView(file::fromFsPath(scenes / kept)));
		ASSERT_EQ(scene.GetLayers().Size(), 1u);
		EXPECT_EQ(scene.GetLayers()[0].first, sys::WStringView(expectedLayer));
		m_engine.sceneIO.PreLoadScene(scene);
		Load(scene);
		EXPECT_EQ(find<Chest>(scene).m_items, sys::fromUtf8(kept == "East" ? "east" : "west"));
		EXPECT_EQ(find<Tiles>(*scene.GetLayers()[0].second).m_cells, sys::fromUtf8(kept == "East" ? "e" : "w"));

		// Finding the kept folder again is no conflict.
		FindOne(scenes / kept);
		EXPECT_EQ(log.Entries().size(), 1u);
	}

	TEST_F(SceneIOTest, LoadWithoutPathOrDocumentLoadsNothing)
	{
		Scene& homeless = m_engine.sceneStorage.OnSceneFound(0x51, u"Homeless", u"");
		m_engine.sceneManager.InitScene(homeless, m_game, m_engine.context);
		{
			const test::LogCapture log;
			m_engine.sceneIO.LoadSceneFromFile(homeless);
			EXPECT_EQ(log.Messages("GAME"), (std::vector<std::string>{"Error: Failed to load scene 'Homeless'. Scene does not have a valid path."}));
		}

		const fs::path folder = test::game::newFolder("Undocumented");
		Scene& undocumented = m_engine.sceneStorage.OnSceneFound(0x52, u"Undocumented", file::fromFsPath(folder));
		m_engine.sceneManager.InitScene(undocumented, m_game, m_engine.context);
		std::vector<const Scene*> missing;
		m_engine.sceneIO.SetMissingDocumentCallback([](void* user, Scene& scene) { static_cast<std::vector<const Scene*>*>(user)->push_back(&scene); },
			&missing);
		sceneEvents().clear();
		m_engine.sceneIO.LoadSceneFromFile(undocumented);
		EXPECT_EQ(missing, (std::vector<const Scene*>{&undocumented}));
		EXPECT_TRUE(sceneEvents().empty());
	}

	TEST_F(SceneIOTest, LayerOfAGlobalLayerIgnoresAndOmitsItsSerializableFlag)
	{
		// Global layers are named by their keys, which the current game's scene settings resolve.
		registerGameScriptTypes(m_engine.sceneStorage);
		Game project(u"Harbour");
		Game::Extentions extentions;
		extentions.EmplaceBack(sys::makePointer<SceneGameExtention>(m_engine.context));
		project.AddExtentions(std::move(extentions));
		auto& settings = static_cast<SceneGameExtention&>(*project.GetExtentions()[0]);
		settings.OnLoad("Scenes:\n\tVersion: 1\n\tUID: 4\n\tGlobalLayers: {3: Night}\n");
		core::ObjectRegistry::SetGame(project);
		const GlobalLayer& night = *settings.GetGlobalLayer(3);

		const fs::path folder = test::game::newFolder("SceneFiles") / "Harbour";
		writeScene(folder, "Scene:\n\tVersion: 2\n\tUID: 0D\n\tLayers:\n"
						   "\t\tDark:\n\t\t\tGlobalLayer: 3\n\t\t\tIsSerializable: 0\n"
						   "\t\tLost:\n\t\t\tGlobalLayer: 8\n\t\t\tIsSerializable: 0\n");
		Scene& harbour = FindOne(folder);
		const SceneLayer& dark = harbour.GetLayer(u"Dark");
		EXPECT_EQ(dark.GetGlobalLayer(), &night);
		EXPECT_TRUE(dark.IsSerializable());
		// An unknown global layer leaves the layer on its own, with its flag.
		const SceneLayer& lost = harbour.GetLayer(u"Lost");
		EXPECT_FALSE(lost.IsGlobal());
		EXPECT_FALSE(lost.IsSerializable());

		m_engine.sceneIO.SaveScene(harbour, true);
		const std::string text = readScene(folder);
		EXPECT_NE(text.find("\t\tDark:\n\t\t\tGlobalLayer: 3\n\t\t\tExtentions:"), std::string::npos) << text;
		EXPECT_NE(text.find("\t\tLost:\n\t\t\tGlobalLayer: NULL\n\t\t\tIsSerializable: 0\n"), std::string::npos) << text;
	}

	// A text project with the scenes Town and Caves/Cave, loaded and built.
	class BuiltSceneTest : public ::testing::TestWithParam<bool>
	{
	protected:
		BuiltSceneTest()
		{
			test::game::registerSceneTypes(m_text.GetContext());
			test::game::registerSceneTypes(m_built.GetContext());
		}

		// Loads the text project and every scene, then writes the built form.
		void Build()
		{
			m_folder = test::game::newFolder("SceneProject");
			test::writeFileBytes(m_folder / "Sample.vproject",
				"Project:\n\tVersion: 3\n\tName: 'Sample'\n\tPreferGameFolderForConfig: 1\n\tExtentions:\n\t\tSave:\n\t\t\tAttributes: {}\n");
			test::writeFileBytes(m_folder / "Game" / "Data" / "Scenes.vyml", "Scenes:\n\tVersion: 1\n\tUID: 1\n\tGlobalLayers: {0: 'Night'}\n");
			writeScene(m_folder / "Game" / "Scenes" / "Town", TownDocument);
			writeScene(m_folder / "Game" / "Scenes" / "Caves" / "Cave", CaveDocument);

			m_textGame = GameIO(m_text.GetGameManager()).Load(file::fromFsPath(m_folder / "Sample.vproject"), m_text.GetContext());
			for (const auto& [uid, scene] : m_text.GetContext().game->sceneStorage)
				m_text.GetContext().game->sceneManager.LoadScene(*scene, *m_textGame, m_text.GetContext());
			m_project = sample::writeBuiltGame(*m_textGame, m_text.GetContext(), GetParam());
			m_builtGame = GameIO(m_built.GetGameManager()).LoadBinary(m_project, m_built.GetContext());
		}

		SceneStorage& BuiltScenes() { return m_built.GetContext().game->sceneStorage; }
		SceneManager& BuiltManager() { return m_built.GetContext().game->sceneManager; }
		void LoadBuilt(Scene& scene) { BuiltManager().LoadScene(scene, *m_builtGame, m_built.GetContext()); }
		fs::path PackageOf(const Scene& scene) const { return m_folder / "Game" / "Scenes" / (sys::toUtf8(scene.GetUIDString()) + ".vpak"); }

		sample::BuildContext m_text;
		sample::BuildContext m_built;
		fs::path m_folder;
		std::u16string m_project;
		// Destroyed first: unloading a game empties its scene storage.
		sys::Pointer<Game> m_textGame;
		sys::Pointer<Game> m_builtGame;
	};

	TEST_P(BuiltSceneTest, BuiltPackagesLoadTheSameScenesAsTheText)
	{
		Build();
		EXPECT_TRUE(BuiltManager().IsBinary());
		const SceneStorage& textScenes = m_text.GetContext().game->sceneStorage;
		ASSERT_EQ(BuiltScenes().Size(), 2u);
		const auto& settings = test::game::extention<SceneGameExtention>(*m_builtGame);
		ASSERT_EQ(settings.GetGlobalLayers().Size(), 1u);
		EXPECT_EQ(settings.GetGlobalLayer(0)->GetName(), u"Night");
		EXPECT_EQ(settings.GetNextGlobalLayerKey(), 1);

		for (const auto& [uid, scene] : BuiltScenes())
		{
			EXPECT_FALSE(scene->IsLoaded());
			LoadBuilt(*scene);
			const Scene* text = textScenes.GetScene(uid);
			ASSERT_NE(text, nullptr);
			test::game::expectSameScene(*text, *scene);
			// The package's block is known while the scene is loaded.
			const std::u16string block = makeSceneAssetBlockName(*scene);
			const auto files = gfx::getBlockFiles();
			EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&block](const gfx::BlockFile& file) { return file.first == block; }));
			scene->SetKeepLoaded(false);
			BuiltManager().UnloadScene(*scene);
			const auto after = gfx::getBlockFiles();
			EXPECT_FALSE(std::any_of(after.begin(), after.end(), [&block](const gfx::BlockFile& file) { return file.first == block; }));
		}
	}

	TEST_P(BuiltSceneTest, DamagedPackageFailsAndLeavesTheScenesAsTheyWere)
	{
		Build();
		Scene& town = *BuiltScenes().GetScene(0x2A);
		Scene* cave = nullptr;
		for (const auto& [uid, scene] : BuiltScenes())
			if (scene->GetName() == u"Cave")
				cave = scene.Get();
		ASSERT_NE(cave, nullptr);
		LoadBuilt(*cave);
		ASSERT_EQ(find<Chest>(*cave).m_items, u"torch");

		const std::string package = test::readFileBytes(PackageOf(town));
		const std::string cuts[] = {package.substr(0, package.size() / 2), package.substr(0, 12), ""};
		for (const std::string& cut : cuts)
		{
			test::writeFileBytes(PackageOf(town), cut);
			EXPECT_THROW(LoadBuilt(town), file::FileException) << cut.size();
			EXPECT_FALSE(town.IsLoaded());
			EXPECT_EQ(BuiltManager().GetUseCount(town), 0);
			EXPECT_EQ(find<Chest>(town).m_items, u"");
			EXPECT_TRUE(cave->IsLoaded());
			EXPECT_EQ(find<Chest>(*cave).m_items, u"torch");
		}
		fs::remove(PackageOf(town));
		EXPECT_THROW(LoadBuilt(town), file::FileException);

		// With the package back, the same scene loads.
		test::writeFileBytes(PackageOf(town), package);
		LoadBuilt(town);
		EXPECT_TRUE(town.IsLoaded());
		EXPECT_EQ(find<Chest>(town).m_items, u"sword");
	}

	TEST(BuiltSceneMarkerTest, DebugPackageRefusesALayerOfAnotherName)
	{
		sample::BuildContext text;
		sample::BuildContext built;
		test::game::registerSceneTypes(text.GetContext());
		test::game::registerSceneTypes(built.GetContext());
		const fs::path folder = test::game::newFolder("SceneProject");
		test::writeFileBytes(folder / "Sample.vproject", "Project:\n\tVersion: 3\n\tName: 'Sample'\n\tExtentions:\n\t\tSave:\n\t\t\tAttributes: {}\n");
		test::writeFileBytes(folder / "Game" / "Data" / "Scenes.vyml", "Scenes:\n\tVersion: 1\n\tUID: 0\n");
		writeScene(folder / "Game" / "Scenes" / "Town", TownDocument);
		const sys::Pointer<Game> textGame = GameIO(text.GetGameManager()).Load(file::fromFsPath(folder / "Sample.vproject"), text.GetContext());
		const std::u16string project = sample::writeBuiltGame(*textGame, text.GetContext(), true);
		const sys::Pointer<Game> builtGame = GameIO(built.GetGameManager()).LoadBinary(project, built.GetContext());

		Scene& town = *built.GetContext().game->sceneStorage.GetScene(0x2A);
		town.RenameLayer(town.GetLayer(u"Sky"), u"Clouds");
		try
		{
			built.GetContext().game->sceneManager.LoadScene(town, *builtGame, built.GetContext());
			FAIL() << "no exception";
		}
		catch (const file::FileException& error)
		{
			const std::string message = error.what();
			EXPECT_EQ(message.rfind("Failed to read file '", 0), 0u) << message;
			EXPECT_TRUE(message.ends_with("000000000000002A.vpak': Invalid custom-stored valued.")) << message;
		}
		EXPECT_FALSE(town.IsLoaded());
	}

	INSTANTIATE_TEST_SUITE_P(Streams, BuiltSceneTest, ::testing::Values(false, true),
		[](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Plain"; });
}
