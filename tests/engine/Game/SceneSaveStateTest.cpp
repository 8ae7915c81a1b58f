#include "engine/Game/SaveState.h"

#include "engine/Core/Variable.h"
#include "engine/Game/GlobalLayer.h"
#include "engine/Game/SaveVersion.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/RootDoc.h"
#include "sdk/File/FileException.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/Exception.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Game/SceneStackTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::game;
using vl::test::game::probeCalls;
using vl::test::game::SceneGame;
using vl::test::game::takeCalls;
using Calls = std::vector<std::string>;

namespace
{
	void setVersion(SaveGameExtention& settings, sys::WStringView name, const SaveVersion& version)
	{
		for (const auto& entry : SaveGameExtention::GetStaticDeclaration().GetEntries())
			if (entry.GetName() == name)
				entry.SetValue(settings, core::Variable::FromValue(version));
	}

	std::u16string savePath(const char* name)
	{
		return file::fromFsPath(test::game::newFolder("Saves") / name);
	}

	std::string versionText(const char* key, int major, int minor, int revision, const char* stage)
	{
		return std::string("\t") + key + ": {Major: " + std::to_string(major) + ", Minor: " + std::to_string(minor) + ", Revision: " +
			   std::to_string(revision) + ", Release: " + stage + "}\n";
	}

	// The keys of a map, in document order.
	Calls keysOf(const yaml::MapNode& map)
	{
		Calls keys;
		for (const auto& entry : map)
			keys.push_back(sys::toUtf8(entry.first));
		return keys;
	}

	Calls valuesOf(const yaml::ListNode& list)
	{
		Calls values;
		for (const auto& item : list)
			values.push_back(sys::toUtf8(item->As<yaml::ValueNode>()->GetValue()));
		return values;
	}

	// A game at 2.1.0 Beta that loads saves from 1.5.0 on and lets 2.0.0 read
	// its own; Town (Water, Fog, Ruins, Lamps on global layer 3) runs, Cave
	// (Moss, Crystals) and Dock do not; global layers 0 to 7 exist.
	class SceneSaveStateTest : public ::testing::Test
	{
	protected:
		SceneSaveStateTest()
		{
			setVersion(*m_game.m_pSaveSettings, u"CurrentVersion", {2, 1, 0, ReleaseStage::Beta});
			setVersion(*m_game.m_pSaveSettings, u"MinVersion", {1, 5, 0, ReleaseStage::Alpha});
			setVersion(*m_game.m_pSaveSettings, u"MinSaveVersion", {2, 0, 0, ReleaseStage::Alpha});
			for (int i = 0; i < 8; ++i)
				m_game.m_pSceneSettings->AddGlobalLayer(u"Global" + std::u16string(1, char16_t(u'0' + i)));
			m_game.Layer(m_town, u"Lamps").SetGlobalLayer(Global(3));
			m_scenes.ActivateAndStart(m_town);
		}

		GlobalLayer* Global(std::uint8_t uid) { return m_game.m_pSceneSettings->GetGlobalLayer(uid); }
		SceneLayer& Layer(const Scene& scene, const char16_t* name) { return m_game.Layer(scene, name); }

		SceneGame m_game;
		SceneGameSystem& m_scenes = *m_game.m_pScenes;
		Scene& m_town = m_game.AddScene(0x10, u"Town", {u"Water", u"Fog", u"Ruins", u"Lamps"});
		Scene& m_cave = m_game.AddScene(0x20, u"Cave", {u"Moss", u"Crystals"});
		Scene& m_dock = m_game.AddScene(0x30, u"Dock");
	};

	TEST_F(SceneSaveStateTest, SaveStateRoundTripsTheActiveSceneItsLayersAndItsSystems)
	{
		Layer(m_town, u"Fog").SetSerializable(false);
		Layer(m_cave, u"Moss").SetSerializable(false);
		m_game.ActiveProbe().m_value = 5;
		m_game.m_pLedger->m_count = 9;
		m_scenes.ActivateGlobalLayer(*Global(7), true);
		m_scenes.ActivateGlobalLayer(*Global(3), true);
		m_scenes.ActivateLayer_Ev(Layer(m_town, u"Ruins"), true);
		m_scenes.ActivateLayer_Ev(Layer(m_town, u"Fog"), true);
		m_scenes.ActivateLayer_Ev(Layer(m_town, u"Water"), true);
		m_scenes.ActivateLayer_Ev(Layer(m_cave, u"Crystals"), true);
		m_scenes.ActivateLayerDirect(Layer(m_cave, u"Moss"), true);

		const std::u16string path = savePath("Slot.vsave2");
		m_game.m_pRuntime->SaveState(path);

		// The document: the scene game system (priority -1) before the ledger,
		// which stands first in the runtime; global layers and scenes ascending.
		{
			const auto [document, root, version] = yaml::createRootDocFromFileVersion(path, SAVE_STATE_KEY);
			EXPECT_EQ(version, 2);
			EXPECT_EQ(root.GetValueNode(u"Game")->GetValue(), u"Orsolund");
			const yaml::MapNode& systems = *root.GetMapNode(u"Systems");
			EXPECT_EQ(keysOf(systems), (Calls{"Scene", "Ledger"}));
			const yaml::MapNode& scene = *systems.GetMapNode(u"Scene");
			EXPECT_EQ(scene.GetMapNode(u"ActiveScene")->GetValueNode(u"Scene")->GetValue(), u"0000000000000010");
			EXPECT_EQ(valuesOf(*scene.GetNode(u"GlobalLayers").As<yaml::ListNode>()), (Calls{"3", "7"}));
			const yaml::MapNode& scenes = *scene.GetMapNode(u"Layers")->GetMapNode(u"Scenes");
			EXPECT_EQ(keysOf(scenes), (Calls{"0000000000000010", "0000000000000020"}));
			// Lamps comes back with its global layer.
			EXPECT_EQ(valuesOf(*scenes.GetMapNode(u"0000000000000010")->GetNode(u"Layers").As<yaml::ListNode>()),
				(Calls{"Water", "Fog", "Ruins"}));
		}

		// Another state, then the saved one again.
		m_game.m_pLedger->m_count = 0;
		m_scenes.ActivateGlobalLayer(*Global(7), false);
		m_scenes.ActivateAndStart(m_dock);
		probeCalls().clear();
		ASSERT_TRUE(m_game.m_pRuntime->LoadState(path, true, true));
		const Calls recorded = probeCalls();

		// The scene pre-starts before its systems load and post-starts after
		// every game system loaded and post-loaded.
		EXPECT_EQ(takeCalls(), (Calls{"Dock.OnDisable(true)", "Dock.End", "Dock.deleted", "Town.PreStart", "Town.Load 5", "Ledger.Load 9",
								   "Town.PostLoad", "Town.PrepareStart", "Town.Start", "Town.OnEnable(true)", "Ledger.PostLoad"}));
		// Its systems hear of the layers once, at the start, unflagged.
		EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(), [](const std::string& call) { return call.find(".Layers") != std::string::npos; }), 1);
		EXPECT_NE(std::find(recorded.begin(), recorded.end(), "Town.Layers Water- Fog- Ruins- Lamps-"), recorded.end());
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_town);
		EXPECT_TRUE(m_scenes.GetActiveSceneRuntime()->IsEnabled());
		EXPECT_EQ(m_game.ActiveProbe().m_value, 5);
		EXPECT_EQ(m_game.m_pLedger->m_count, 9);
		EXPECT_TRUE(m_scenes.IsGlobalLayerActive(*Global(3)));
		EXPECT_TRUE(m_scenes.IsGlobalLayerActive(*Global(7)));
		for (const char16_t* name : {u"Water", u"Fog", u"Ruins", u"Lamps"})
			EXPECT_TRUE(m_scenes.IsSceneLayerActive(Layer(m_town, name))) << sys::toUtf8(name);
		EXPECT_TRUE(m_scenes.IsSceneLayerActive(Layer(m_cave, u"Crystals")));
		// A non-serializable layer of a scene that does not run stays off.
		EXPECT_FALSE(m_scenes.IsSceneLayerActive(Layer(m_cave, u"Moss")));

		// The systems heard of the layers at the start; the next tick hands nothing over again.
		m_game.Tick();
		EXPECT_EQ(probeCalls(), (Calls{"Town.PrepareUpdate", "Town.PreUpdate", "Town.Update", "Town.PostUpdate"}));
	}

	TEST_F(SceneSaveStateTest, CompatibilityRulesDecideWhetherASaveLoads)
	{
		struct Case
		{
			int version;
			const char* game;
			std::string versions;
			const char16_t* reason;
		};
		const Case cases[] = {
			{2, "Orsolund", versionText("GameVersion", 2, 0, 0, "Release") + versionText("MinVersion", 2, 1, 0, "Beta"), nullptr},
			// The release stage alone makes the required version newer.
			{2, "Orsolund", versionText("GameVersion", 2, 0, 0, "Release") + versionText("MinVersion", 2, 1, 0, "Demo"),
				u"Failed to load savegame 'P'. Game-Version '2.1.0' does not support save yet (requires at least version: '2.1.0')"},
			// Version 1 has no required version: a save of a newer game loads.
			{1, "Orsolund", versionText("GameVersion", 3, 0, 0, "Release") + versionText("MinVersion", 9, 0, 0, "Release"), nullptr},
			{2, "Orsolund", versionText("GameVersion", 1, 5, 0, "Alpha"), nullptr},
			{2, "Orsolund", versionText("GameVersion", 1, 4, 9, "Release"),
				u"Failed to load savegame 'P'. Save-Version '1.4.9' is no longer supported (minimal supported: '1.5.0')."},
			{2, "Orsolund", "", u"Failed to load savegame 'P'. Save-Version '0.0.0' is no longer supported (minimal supported: '1.5.0')."},
			{3, "Orsolund", versionText("GameVersion", 2, 0, 0, "Release"), u"Invalid file version 3 for save file 'P'. Supported (1, 2)."},
			{0, "Orsolund", versionText("GameVersion", 2, 0, 0, "Release"), u"Invalid file version 0 for save file 'P'. Supported (1, 2)."},
			{2, "Other", versionText("GameVersion", 2, 0, 0, "Release"),
				u"Failed to load savegame P. File is from another game ('Other', is 'Orsolund')."},
			{2, "orsolund", versionText("GameVersion", 2, 0, 0, "Release"),
				u"Failed to load savegame P. File is from another game ('orsolund', is 'Orsolund')."},
			{2, nullptr, versionText("GameVersion", 2, 0, 0, "Release"), u"Failed to load savegame P. File is from another game ('', is 'Orsolund')."},
		};
		for (const Case& test : cases)
		{
			std::string text = "SaveState:\n\tVersion: " + std::to_string(test.version) + "\n";
			if (test.game)
				text += std::string("\tGame: '") + test.game + "'\n";
			text += test.versions;
			const auto [document, root, version] = yaml::createRootDocFromDataVersion(text, SAVE_STATE_KEY);
			const std::optional<std::u16string> reason = checkSaveState(m_game.m_game, root, version, u"P");
			if (test.reason)
				EXPECT_EQ(reason, std::optional<std::u16string>(test.reason)) << text;
			else
				EXPECT_EQ(reason, std::nullopt) << text;
		}
	}

	TEST_F(SceneSaveStateTest, ForeignAndMalformedSavesAreRefusedWithoutTouchingTheRunningGame)
	{
		m_game.ActiveProbe().m_value = 5;
		m_game.m_pLedger->m_count = 9;
		m_scenes.ActivateLayer_Ev(Layer(m_town, u"Water"), true);
		const SceneRuntime* running = m_scenes.GetActiveSceneRuntime();
		const std::string header = "SaveState:\n\tVersion: 2\n\tGame: 'Orsolund'\n" + versionText("GameVersion", 2, 1, 0, "Beta");
		const std::string town = "\t\t\tActiveScene:\n\t\t\t\tScene: 0000000000000010\n";

		struct Case
		{
			const char* name;
			std::string text;
			// Empty: refused as incompatible (false, logged); else the text the thrown error holds.
			const char* error;
		};
		const Case cases[] = {
			{"another game", "SaveState:\n\tVersion: 2\n\tGame: 'Other'\n", nullptr},
			{"a newer game's save", header + versionText("MinVersion", 3, 0, 0, "Release"), nullptr},
			{"no document", "SaveState: [\n", "Line"},
			{"another kind of document", "Scene:\n\tVersion: 2\n", "SaveState"},
			{"systems that are no map", header + "\tSystems: [1, 2]\n", "\"Systems\" is no map"},
			{"an active scene this game has not", header + "\tSystems:\n\t\tScene:\n\t\t\tActiveScene:\n\t\t\t\tScene: 00000000000000FF\n",
				"system 'Scene': its active scene '00000000000000FF' is no scene of this game"},
			{"no active scene", header + "\tSystems:\n\t\tScene:\n\t\t\tGlobalLayers: [3]\n", "its active scene '<missing>'"},
			{"global layers that are no list", header + "\tSystems:\n\t\tScene:\n" + town + "\t\t\tGlobalLayers: {A: 3}\n",
				"\"GlobalLayers\" is no list of layer keys"},
			{"scene layers that are no list", header + "\tSystems:\n\t\tScene:\n" + town + "\t\t\tLayers:\n\t\t\t\tScenes:\n\t\t\t\t\t0000000000000010: Water\n",
				"the layers of scene '0000000000000010' are no list of names"},
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			const std::u16string path = savePath("Broken.vsave2");
			test::writeFileBytes(file::toFsPath(path), test.text);
			probeCalls().clear();
			const test::LogCapture log;
			if (!test.error)
			{
				EXPECT_FALSE(m_game.m_pRuntime->LoadState(path, true, true));
				EXPECT_EQ(log.Messages("GAME"),
					(Calls{"Error: Failed to load save from file '" + sys::toUtf8(path) + "', due to incompatibility."}));
				EXPECT_TRUE(checkSaveStateFile(m_game.m_game, path).has_value());
			}
			else
			{
				try
				{
					m_game.m_pRuntime->LoadState(path, true, true);
					ADD_FAILURE() << "no exception";
				}
				catch (const file::FileException& error)
				{
					EXPECT_NE(std::string(error.what()).find(test.error), std::string::npos) << error.what();
				}
			}
			// Nothing was reset or loaded.
			EXPECT_TRUE(probeCalls().empty());
			EXPECT_EQ(m_scenes.GetActiveSceneRuntime(), running);
			EXPECT_EQ(m_game.ActiveProbe().m_value, 5);
			EXPECT_EQ(m_game.m_pLedger->m_count, 9);
			EXPECT_TRUE(m_scenes.IsSceneLayerActive(Layer(m_town, u"Water")));
			EXPECT_EQ(m_game.m_engine.sceneStorage.Size(), 3u);
		}
	}

	TEST_F(SceneSaveStateTest, LoadingSkipsWhatTheGameNoLongerHas)
	{
		const std::u16string path = savePath("Old.vsave2");
		test::writeFileBytes(file::toFsPath(path), "SaveState:\n\tVersion: 1\n\tGame: 'Orsolund'\n" + versionText("GameVersion", 2, 0, 0, "Release") +
														   "\tSystems:\n\t\tScene:\n\t\t\tActiveScene:\n\t\t\t\tScene: 0000000000000020\n"
														   "\t\t\tGlobalLayers: [3, 99]\n"
														   "\t\t\tLayers:\n\t\t\t\tScenes:\n"
														   "\t\t\t\t\t0000000000000099:\n\t\t\t\t\t\tLayers: [Water]\n"
														   "\t\t\t\t\t0000000000000010:\n\t\t\t\t\t\tLayers: [Gone, Water]\n");
		probeCalls().clear();
		const test::LogCapture log;
		ASSERT_TRUE(m_game.m_pRuntime->LoadState(path, true, false));

		const Calls messages = log.Messages("GAME");
		EXPECT_EQ(std::count(messages.begin(), messages.end(), "Warning: No global layer with UID '99' exists anymore, trying to load save."), 1);
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_cave);
		EXPECT_TRUE(m_scenes.IsGlobalLayerActive(*Global(3)));
		EXPECT_TRUE(m_scenes.IsSceneLayerActive(Layer(m_town, u"Lamps")));
		EXPECT_TRUE(m_scenes.IsSceneLayerActive(Layer(m_town, u"Water")));
		EXPECT_EQ(m_scenes.GetActiveLayers(m_town).Size(), 2u);
		// Systems without a map start anew; without postLoad the scene is pre-started only.
		const Calls calls = takeCalls();
		EXPECT_NE(std::find(calls.begin(), calls.end(), "Cave.LoadNew"), calls.end());
		EXPECT_NE(std::find(calls.begin(), calls.end(), "Ledger.LoadNew"), calls.end());
		EXPECT_EQ(std::find(calls.begin(), calls.end(), "Cave.PostLoad"), calls.end());
		EXPECT_TRUE(m_scenes.GetActiveSceneRuntime()->IsPreStarted());
		EXPECT_FALSE(m_scenes.GetActiveSceneRuntime()->IsStarted());
	}

	TEST_F(SceneSaveStateTest, SavingWithoutAnActiveSceneIsRefusedAndWritesNothing)
	{
		const std::u16string path = savePath("Slot.vsave2");
		test::writeFileBytes(file::toFsPath(path), "earlier save");
		m_scenes.DeactivateScene(true);
		EXPECT_EQ(m_game.m_pSaves->CheckCanSave(), SceneGameSystem::NO_SCENE_SAVE_ERROR);
		try
		{
			m_game.m_pRuntime->SaveState(path);
			FAIL() << "no exception";
		}
		catch (const VLRuntimeError& error)
		{
			EXPECT_STREQ(error.what(), "Cannot save when no scene is active.");
		}
		EXPECT_EQ(test::readFileBytes(file::toFsPath(path)), "earlier save");
	}
}
