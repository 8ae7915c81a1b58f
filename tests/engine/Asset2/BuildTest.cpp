#include "TestAssets.h"
#include "tests/support/TestSupport.h"

#include "engine/Game/SceneIO.h"
#include "samples/Builder/BuildContext.h"
#include "samples/Builder/ProjectBuilder.h"
#include "sdk/File/SystemPath.h"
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
