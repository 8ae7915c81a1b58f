#include "TestAssets.h"
#include "tests/support/TestSupport.h"

#include "engine/Asset2/Storage.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameIO.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "sdk/File/WorkingDirectory.h"
#include "samples/Builder/BuildContext.h"
#include "samples/Builder/ProjectBuilder.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "engine/System/ModuleLog.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace vl;

namespace
{
	namespace fs = std::filesystem;

	// A project "Orchard" with one scene, whose "Assets" folder holds a note
	// of the given asset-file version (below 4, the note loads dirty).
	void writeProject(const fs::path& folder, int noteVersion)
	{
		test::writeFileBytes(folder / "Orchard.vproject", "Project:\n\tVersion: 3\n\tName: 'Orchard'\n\tPreferGameFolderForConfig: 1\n\tExtentions:\n"
															"\t\tScenes:\n\t\t\tAttributes: {StartScene: 000000000000A11C}\n");
		test::writeFileBytes(folder / "Game" / "Data" / "Scenes.vyml", "Scenes:\n\tVersion: 1\n\tUID: 0\n");
		const fs::path scene = folder / "Game" / "Scenes" / "Orchard";
		fs::create_directories(scene);
		test::writeFileBytes(scene / sys::toUtf8(game::SceneIO::SCENE_FILE), "Scene:\n\tVersion: 2\n\tUID: 000000000000A11C\n");
		test::writeFileBytes(scene / "Assets" / "Leaf.note", "leaf");
		test::writeFileBytes(scene / "Assets" / "Leaf.vasset2", "Asset:\n\tVersion: " + std::to_string(noteVersion) +
																  "\n\tUID: 00000000000000B1\n\tType: TestNote\n\tFile: Leaf.note\n");
	}

	// Loading a project moves the log into the project's folder; it comes
	// back before the temporary folder goes.
	struct LogPathGuard
	{
		LogPathGuard() : folder(file::getDirectory(file::getDirectory(sys::BaseModuleLog::GetLogPath())).ToString()) {}
		~LogPathGuard() { sys::BaseModuleLog::SetLogPath(folder); }
		std::u16string folder;
	};

	std::u16string build(const fs::path& folder)
	{
		sample::BuildContext context;
		test::registerTestAssets(*context.GetAssets().registry);
		return sample::buildProject(file::fromFsPath(folder), context.GetContext(), false);
	}
}

TEST(BuildTest, ADirtySceneAssetStopsTheBuildAndLeavesTheBuiltFiles)
{
	test::TempDir temp;
	const LogPathGuard log;
	writeProject(temp.Path(), 4);
	build(temp.Path());
	const fs::path data = temp / "Game" / "Data.vpak";
	const fs::path scene = temp / "Game" / "Scenes" / "000000000000A11C.vpak";
	const fs::path project = temp / "Orchard.vlgame";
	// Marks of the previous build, which must stay.
	for (const fs::path& file : {data, scene, project})
		test::writeFileBytes(file, "previous build of " + file.filename().string());

	// An asset file of version 3 loads as dirty, which a build refuses.
	writeProject(temp.Path(), 3);
	try
	{
		build(temp.Path());
		FAIL() << "built a project with a dirty scene asset";
	}
	catch (const VLRuntimeError& error)
	{
		EXPECT_STREQ(error.what(), "Block 'Scene (Orchard)' has dirty assets. Make sure to save everything before starting a build.");
	}
	for (const fs::path& file : {data, scene, project})
		EXPECT_EQ(test::readFileBytes(file), "previous build of " + file.filename().string());
}

TEST(BuildTest, TheBuiltGameReadsTheAssetsOfTheTextProject)
{
	test::TempDir temp;
	const LogPathGuard log;
	writeProject(temp.Path(), 4);
	test::writeFileBytes(temp / "Game" / "Assets" / "Heroes" / "Hero.note", "hero");
	test::writeFileBytes(temp / "Game" / "Assets" / "Heroes" / "Hero.vasset2",
		"Asset:\n\tVersion: 4\n\tUID: 00000000000000A1\n\tType: TestNote\n\tFile: Hero.note\n\tAttributes:\n\t\tSpeed: 3\n");

	// Summaries of the text project's assets, then the built game read in a
	// context of its own (scene references resolve in the latest context).
	struct Summary
	{
		std::u16string name;
		std::u16string path;
		std::uint8_t type;
		std::string text;
		float speed;
		bool operator==(const Summary&) const = default;
	};
	const auto summarize = [](const asset2::Storage& storage, std::uint64_t uid)
	{
		const auto* note = static_cast<const test::NoteAsset*>(storage.GetAsset(uid));
		return note && note->IsLoaded() ? Summary{note->GetName().ToString(), note->GetPath().ToString(), note->GetDynamicType(), note->m_text,
											  note->m_speed}
										: Summary{};
	};
	std::u16string project;
	Summary textAssets[2];
	{
		sample::BuildContext text;
		test::registerTestAssets(*text.GetAssets().registry);
		const sys::Pointer<game::Game> textGame =
			game::GameIO(text.GetGameManager()).Load(file::fromFsPath(temp / "Orchard.vproject"), text.GetContext());
		for (const auto& [uid, scene] : text.GetContext().game->sceneStorage)
			text.GetContext().game->sceneManager.LoadScene(*scene, *textGame, text.GetContext());
		project = sample::writeBuiltGame(*textGame, text.GetContext(), true);
		textAssets[0] = summarize(*text.GetAssets().storage, 0xA1);
		textAssets[1] = summarize(*text.GetAssets().storage, 0xB1);
	}
	EXPECT_EQ(textAssets[0].speed, 3.0f);
	EXPECT_EQ(textAssets[1].path, u"Scene_000000000000A11C\\");

	sample::BuildContext built;
	test::registerTestAssets(*built.GetAssets().registry);
	const file::WorkingDirectory root(file::fromFsPath(temp.Path()), true);
	const sys::Pointer<game::Game> builtGame = game::GameIO(built.GetGameManager()).LoadBinary(project, built.GetContext());
	game::Scene* scene = built.GetContext().game->sceneStorage.GetScene(0xA11C);
	ASSERT_NE(scene, nullptr);
	built.GetContext().game->sceneManager.LoadScene(*scene, *builtGame, built.GetContext());

	EXPECT_EQ(summarize(*built.GetAssets().storage, 0xA1), textAssets[0]);
	EXPECT_EQ(summarize(*built.GetAssets().storage, 0xB1), textAssets[1]);
	EXPECT_EQ(built.GetAssets().storage->GetAsset(0xA1)->GetPath(), sys::WStringView(u"Game\\Heroes\\"));
}
