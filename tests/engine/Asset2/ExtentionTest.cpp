#include "BlockWorld.h"
#include "tests/support/LogCapture.h"

#include "engine/Asset2/Extentions.h"
#include "engine/Core/Context.h"
#include "engine/Core/EngineIO.h"
#include "engine/Core/ModuleManager.h"
#include "engine/Game/Context.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::asset2;
using test::NoteAsset;

namespace
{
	namespace fs = std::filesystem;
	using test::EngineWorld;

	// Every block's loaded and post-loaded signals, in order.
	std::vector<std::string>& blockSignals(IO& io)
	{
		static std::vector<std::string> signals;
		signals.clear();
		io.onBlockLoaded.Bind([](sys::WStringView block, bool) { signals.push_back("loaded " + test::narrow(block)); });
		io.onBlockPostLoaded.Bind([](sys::WStringView block) { signals.push_back("postloaded " + test::narrow(block)); });
		return signals;
	}

	// A project with notes in the engine data folder, "Game/Assets", the
	// scene's "Assets" and two plug-ins' "Assets".
	struct ProjectFolders
	{
		ProjectFolders()
		{
			test::writeNote(root / "EngineData" / "Assets", "Logo", "00000000000000E1", "logo", "\tAttributes:\n\t\tSpeed: 7\n");
			test::writeNote(root / "Project" / "Game" / "Assets" / "Heroes", "Hero", "00000000000000A1", "hero",
				"\tUserData:\n\t\tTint:\n\t\t\tColor: 4\n");
			std::filesystem::create_directories(root / "Project" / "Game" / "Data");
			test::writeNote(root / "Project" / "Game" / "Scenes" / "Town" / "Assets", "Well", "00000000000000C1", "well");
			test::writeNote(root / "Plugins" / "Weather" / "Assets", "Cloud", "00000000000000D1", "cloud");
			test::writeNote(root / "Plugins" / "Tides" / "Assets", "Wave", "00000000000000D2", "wave");
		}

		test::TempDir root;
	};

	struct Summary
	{
		std::u16string name;
		std::u16string path;
		std::uint8_t type;
		std::string text;
		float speed;
		std::int32_t tint;
		friend bool operator==(const Summary&, const Summary&) = default;
	};

	std::map<std::uint64_t, Summary> summarize(const BlockHandler& handler)
	{
		std::map<std::uint64_t, Summary> result;
		for (const sys::SharedPtr<BaseAsset>& asset : handler.GetAssets())
		{
			const auto& note = static_cast<const NoteAsset&>(*asset);
			result.emplace(asset->GetUID(), Summary{asset->GetName().ToString(), asset->GetPath().ToString(), asset->GetDynamicType(),
												note.m_text, note.m_speed, UserData<NoteAsset, test::Tint>::Get(note).color});
		}
		return result;
	}

	// The owners of one engine's blocks, loaded in the editor form.
	struct EditorOwners
	{
		EditorOwners(EngineWorld& world, const fs::path& root)
			: scene(u"Town", u"Scenes/Town.vscene2"), game(world.context), sceneAssets(world.context), weather(world.context, false),
			  tides(world.context, false)
		{
			scene.SetUID(0xABC);
			sceneAssets.SetScene(scene);
			world.engineIO.Load(test::wide(root / "EngineData"));
			{
				file::WorkingDirectory inData(test::wide(root / "Project" / "Game" / "Data"));
				game.OnLoad("not read");
			}
			{
				file::WorkingDirectory inScene(test::wide(root / "Project" / "Game" / "Scenes" / "Town"));
				sceneAssets.OnLoad(yaml::MapNode());
				sceneAssets.OnPostLoad();
			}
			{
				file::WorkingDirectory inPlugin(test::wide(root / "Plugins" / "Weather"));
				weather.OnLoad(u"Weather", "not read either");
			}
			{
				file::WorkingDirectory inPlugin(test::wide(root / "Plugins" / "Tides"));
				tides.OnLoad(u"Tides", "");
			}
		}

		game::Scene scene;
		GameExtention game;
		SceneExtention sceneAssets;
		PluginExtention weather;
		PluginExtention tides;
	};

	const BlockHandler& engineHandler(EngineWorld& world)
	{
		return static_cast<const EngineExtention&>(*world.engineIO.GetExtentions()[0].second).GetHandler();
	}
}

TEST(ExtentionTest, PackageRegistersTheFourExtentionsAndPublishesItsObjects)
{
	EngineWorld world;
	Context& assets = world.package.GetContext();
	EXPECT_EQ(assets.io, &world.io);
	EXPECT_EQ(&impl::getRegistryFromContext(world.context), assets.registry);
	EXPECT_EQ(&impl::getStorageFromContext(world.context), assets.storage);
	EXPECT_EQ(&impl::getIOFromContext(world.context), assets.io);

	std::vector<std::u16string> kinds;
	for (sys::WStringView name : world.moduleManager.EnumExtentionNames())
		kinds.push_back(name.ToString());
	EXPECT_EQ(kinds, std::vector<std::u16string>{u"Assets2"});
	ASSERT_EQ(world.gameManager.GetExtentionDeclarations().Size(), 1u);
	EXPECT_EQ(world.gameManager.GetExtentionDeclarations()[0]->GetName(), sys::WStringView(u"Assets"));
	EXPECT_FALSE(world.gameManager.GetExtentionDeclarations()[0]->SavesFiles());
	EXPECT_EQ(world.gameManager.GetNumPreConstructionExtentions(), 0);
	ASSERT_EQ(world.sceneManager.GetExtentionDeclarations().Size(), 1u);
	EXPECT_EQ(world.sceneManager.GetExtentionDeclarations()[0]->GetName(), sys::WStringView(u"Assets"));
	EXPECT_TRUE(world.sceneManager.GetExtentionDeclarations()[0]->SavesExternal());
	ASSERT_EQ(world.engineIO.GetExtentions().Size(), 1u);
	EXPECT_EQ(world.engineIO.GetExtentions()[0].first, sys::WStringView(u"Assets2"));
	EXPECT_NE(dynamic_cast<const EngineExtention*>(world.engineIO.GetExtentions()[0].second.Get()), nullptr);
}

TEST(ExtentionTest, EditorFormLoadsEachBlockWithItsOwner)
{
	ProjectFolders folders;
	EngineWorld world;
	std::vector<std::string>& signals = blockSignals(world.io);
	EditorOwners owners(world, folders.root.Path());

	EXPECT_EQ(signals, (std::vector<std::string>{"loaded Engine", "postloaded Engine", "loaded Game", "postloaded Game",
						   "loaded Scene_0000000000000ABC", "postloaded Scene_0000000000000ABC", "loaded Weather", "postloaded Weather",
						   "loaded Tides", "postloaded Tides"}));
	const auto expectBlock = [&](const BlockHandler& handler, const char16_t* block, std::uint64_t uid, core::Scope scope)
	{
		EXPECT_EQ(handler.GetBlockName(), sys::WStringView(block));
		ASSERT_EQ(handler.GetAssets().Size(), 1u) << test::narrow(block);
		EXPECT_EQ(handler.GetAssets()[0]->GetUID(), uid);
		EXPECT_EQ(handler.GetAssets()[0]->GetBlock(), sys::WStringView(block));
		EXPECT_EQ(handler.GetAssets()[0]->GetScope(), scope);
		EXPECT_TRUE(handler.GetAssets()[0]->IsLoaded());
	};
	expectBlock(engineHandler(world), u"Engine", 0xE1, core::Scope::Engine);
	expectBlock(owners.game.GetHandler(), u"Game", 0xA1, core::Scope::Game);
	expectBlock(owners.sceneAssets.GetHandler(), u"Scene_0000000000000ABC", 0xC1, core::Scope::Scene);
	expectBlock(owners.weather.GetHandler(), u"Weather", 0xD1, core::Scope::Plugin);
	expectBlock(owners.tides.GetHandler(), u"Tides", 0xD2, core::Scope::Plugin);
	EXPECT_EQ(owners.game.GetHandler().GetAssets()[0]->GetPath(), sys::WStringView(u"Game\\Heroes\\"));
	EXPECT_EQ(owners.sceneAssets.GetHandler().QueryDisplayName(), u"Scene (Town)");

	// Saving writes the dirty assets and keeps no text of its own.
	auto& hero = static_cast<NoteAsset&>(*world.storage.GetAsset(0xA1));
	hero.m_text = "hero saved";
	world.io.NotifyDirtyAsset(hero, AssetDirtyState::Data);
	EXPECT_EQ(owners.game.OnSave(), "");
	EXPECT_EQ(test::readFileBytes(folders.root / "Project" / "Game" / "Assets" / "Heroes" / "Hero.note"), "hero saved");
	EXPECT_EQ(owners.weather.OnSave(), "");

	// A dirty scene asset stops the scene's build with the scene's name.
	world.io.NotifyDirtyAsset(*world.storage.GetAsset(0xC1), AssetDirtyState::Data);
	std::ostringstream bytes;
	file::OutFileStream stream(bytes, false);
	try
	{
		owners.sceneAssets.OnSaveBinary(stream);
		FAIL() << "built a dirty scene block";
	}
	catch (const VLRuntimeError& error)
	{
		EXPECT_STREQ(error.what(), "Block 'Scene (Town)' has dirty assets. Make sure to save everything before starting a build.");
	}
	EXPECT_TRUE(bytes.str().empty());
}

TEST(ExtentionTest, NewProjectsAndScenesGetTheirBlocks)
{
	test::TempDir root;
	fs::create_directories(root / "Game" / "Data");
	test::writeNote(root / "Scene" / "Assets", "Rock", "00000000000000C2", "rock");
	EngineWorld world;
	std::vector<std::string>& signals = blockSignals(world.io);
	GameExtention game(world.context);
	{
		file::WorkingDirectory inData(test::wide(root / "Game" / "Data"));
		game.OnNew();
	}
	EXPECT_TRUE(fs::is_directory(root / "Game" / "Assets"));
	EXPECT_TRUE(game.GetHandler().IsEmpty());
	EXPECT_EQ(signals, (std::vector<std::string>{"loaded Game", "postloaded Game"}));

	// A new scene takes the "Assets" folder it finds.
	game::Scene scene(u"Quarry", u"Scenes/Quarry.vscene2");
	scene.SetUID(0xD0);
	SceneExtention sceneAssets(world.context);
	sceneAssets.SetScene(scene);
	file::WorkingDirectory inScene(test::wide(root / "Scene"));
	sceneAssets.OnNew();
	ASSERT_EQ(sceneAssets.GetHandler().GetAssets().Size(), 1u);
	EXPECT_EQ(sceneAssets.GetHandler().GetAssets()[0]->GetUID(), 0xC2u);
	EXPECT_EQ(SceneExtention::GetSafe(static_cast<const game::Scene*>(nullptr)), nullptr);
}

TEST(ExtentionTest, BuiltFormReadsTheSameAssetsAsTheEditorForm)
{
	ProjectFolders folders;
	std::map<std::string, std::string> built;
	std::map<std::string, std::map<std::uint64_t, Summary>> editorAssets;
	{
		EngineWorld world;
		EditorOwners owners(world, folders.root.Path());
		const auto write = [&](const std::string& name, const BlockHandler& handler, auto&& save)
		{
			std::ostringstream bytes;
			file::OutFileStream stream(bytes, true);
			save(stream);
			built[name] = bytes.str();
			editorAssets[name] = summarize(handler);
		};
		write("Engine", engineHandler(world), [&](file::OutFileStream& stream) { world.engineIO.GetExtentions()[0].second->SaveBinary(stream); });
		write("Game", owners.game.GetHandler(), [&](file::OutFileStream& stream) { owners.game.OnSaveBinary(stream, core::BuildTarget{}); });
		write("Scene", owners.sceneAssets.GetHandler(), [&](file::OutFileStream& stream) { owners.sceneAssets.OnSaveBinary(stream); });
		write("Weather", owners.weather.GetHandler(), [&](file::OutFileStream& stream) { owners.weather.OnSaveBinary(stream); });
		write("Tides", owners.tides.GetHandler(), [&](file::OutFileStream& stream) { owners.tides.OnSaveBinary(stream); });
	}
	EXPECT_EQ(editorAssets.at("Game").at(0xA1).tint, 4);
	EXPECT_EQ(editorAssets.at("Engine").at(0xE1).speed, 7.0f);

	test::TempDir player;
	file::WorkingDirectory inPlayer(test::wide(player.Path()));
	EngineWorld world;
	std::vector<std::string>& signals = blockSignals(world.io);
	const auto reader = [&](const std::string& name) { return file::InFileStream(built.at(name), true); };
	file::InFileStream engineStream = reader("Engine");
	world.engineIO.GetExtentions()[0].second->LoadBinary(engineStream);
	GameExtention game(world.context);
	file::InFileStream gameStream = reader("Game");
	game.OnLoadBinary(gameStream);
	game::Scene scene(u"Town", u"Scenes/Town.vscene2");
	scene.SetUID(0xABC);
	SceneExtention sceneAssets(world.context);
	sceneAssets.SetScene(scene);
	file::InFileStream sceneStream = reader("Scene");
	sceneAssets.OnLoadBinary(sceneStream);
	sceneAssets.OnPostLoad();
	PluginExtention weather(world.context, false);
	PluginExtention tides(world.context, false);
	file::InFileStream weatherStream = reader("Weather");
	weather.OnLoadBinary(u"Weather", weatherStream);
	file::InFileStream tidesStream = reader("Tides");
	tides.OnLoadBinary(u"Tides", tidesStream);

	EXPECT_EQ(summarize(engineHandler(world)), editorAssets.at("Engine"));
	EXPECT_EQ(summarize(game.GetHandler()), editorAssets.at("Game"));
	EXPECT_EQ(summarize(sceneAssets.GetHandler()), editorAssets.at("Scene"));
	EXPECT_EQ(summarize(weather.GetHandler()), editorAssets.at("Weather"));
	EXPECT_EQ(summarize(tides.GetHandler()), editorAssets.at("Tides"));
	EXPECT_EQ(weather.GetHandler().GetBlockName(), sys::WStringView(u"Weather"));
	EXPECT_EQ(tides.GetHandler().GetBlockName(), sys::WStringView(u"Tides"));
	// A binary block is announced twice, then post-loaded once.
	EXPECT_EQ(signals, (std::vector<std::string>{"loaded Engine", "loaded Engine", "postloaded Engine", "loaded Game", "loaded Game",
						   "postloaded Game", "loaded Scene_0000000000000ABC", "loaded Scene_0000000000000ABC",
						   "postloaded Scene_0000000000000ABC", "loaded Weather", "loaded Weather", "postloaded Weather", "loaded Tides",
						   "loaded Tides", "postloaded Tides"}));
	game.OnUnload();
	sceneAssets.OnUnload();
	weather.OnUnload(u"Weather");
	tides.OnUnload(u"Tides");
	EXPECT_EQ(world.storage.GetAsset(0xA1), nullptr);
}
