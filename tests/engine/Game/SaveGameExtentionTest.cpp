#include "engine/Game/SaveGameExtention.h"

#include "engine/Core/Variable.h"
#include "engine/Game/Game.h"
#include "sdk/File/SystemPath.h"
#include "tests/engine/Game/GameTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using vl::game::ReleaseStage;
using vl::game::SaveGameExtention;
using vl::game::SaveVersion;

namespace
{
	using Entry = game::GameExtentionDeclaration::EntryType;

	const Entry& attribute(std::uint8_t index)
	{
		return SaveGameExtention::GetStaticDeclaration().GetEntries()[index];
	}

	TEST(SaveGameExtentionTest, DeclaresTheFiveSettingsWithoutAFileOfItsOwn)
	{
		const game::GameExtentionDeclaration& declaration = SaveGameExtention::GetStaticDeclaration();
		EXPECT_EQ(declaration.GetName(), u"Save");
		EXPECT_FALSE(declaration.SavesFiles());
		const std::vector<std::u16string> names = {u"CurrentVersion", u"MinVersion", u"MinSaveVersion", u"Build", u"HiddenSaves"};
		ASSERT_EQ(declaration.GetEntries().Size(), names.size());
		for (std::uint8_t i = 0; i < names.size(); ++i)
			EXPECT_EQ(attribute(i).GetName(), sys::WStringView(names[i]));

		// A new project: 0.0.0 alpha everywhere, build 0, nothing hidden.
		const SaveGameExtention extention;
		EXPECT_TRUE(declaration.IsDefault(extention));
		EXPECT_EQ(extention.GetCurrentVersion(), SaveVersion{});
		EXPECT_EQ(extention.GetMinVersion(), SaveVersion{});
		EXPECT_EQ(extention.GetMinSaveVersion(), SaveVersion{});
		EXPECT_EQ(extention.GetBuild(), 0);
		EXPECT_FALSE(extention.IsSaveHidden(u"Save1"));
		EXPECT_TRUE(extention.IsLesserRelease(ReleaseStage::Demo));
		EXPECT_FALSE(extention.IsLesserRelease(ReleaseStage::Alpha));
		EXPECT_EQ(extention.OnSave(), "");
	}

	TEST(SaveGameExtentionTest, AssigningTheCurrentVersionRestartsTheBuild)
	{
		SaveGameExtention extention;
		attribute(3).SetValue(extention, core::Variable::FromValue(std::int32_t(12)));
		extention.IncrementBuild();
		EXPECT_EQ(extention.GetBuild(), 13);

		// Also when the value does not change.
		attribute(0).SetValue(extention, core::Variable::FromValue(SaveVersion{}));
		EXPECT_EQ(extention.GetBuild(), 0);

		// In declaration order, as a project load assigns them, the stored build stays.
		attribute(0).SetValue(extention, core::Variable::FromValue(SaveVersion{1, 2, 0, ReleaseStage::Beta}));
		attribute(3).SetValue(extention, core::Variable::FromValue(std::int32_t(12)));
		EXPECT_EQ(extention.GetBuild(), 12);
		EXPECT_EQ(extention.GetCurrentVersion(), (SaveVersion{1, 2, 0, ReleaseStage::Beta}));

		// Copying the attribute from another extension runs the hook as well.
		const SaveGameExtention other;
		attribute(0).SetValue(extention, other);
		EXPECT_EQ(extention.GetBuild(), 0);
	}

	TEST(SaveGameExtentionTest, LesserReleaseLooksAtTheStageOnly)
	{
		SaveGameExtention extention;
		const ReleaseStage stages[] = {ReleaseStage::Alpha, ReleaseStage::Beta, ReleaseStage::Demo, ReleaseStage::Release};
		const bool belowDemo[] = {true, true, false, false};
		for (int i = 0; i < 4; ++i)
		{
			attribute(0).SetValue(extention, core::Variable::FromValue(SaveVersion{99, 0, 0, stages[i]}));
			EXPECT_EQ(extention.IsLesserRelease(ReleaseStage::Demo), belowDemo[i]) << i;
		}
	}

	TEST(SaveGameExtentionTest, HiddenSavesMatchWholeNamesExactly)
	{
		SaveGameExtention extention;
		SaveGameExtention::HiddenSaves hidden;
		hidden.EmplaceBack(u"Save1");
		hidden.EmplaceBack(u"Autosave");
		attribute(4).SetValue(extention, core::Variable::FromValue(std::move(hidden)));

		EXPECT_TRUE(extention.IsSaveHidden(u"Save1"));
		EXPECT_TRUE(extention.IsSaveHidden(u"Autosave"));
		EXPECT_FALSE(extention.IsSaveHidden(u"save1"));
		EXPECT_FALSE(extention.IsSaveHidden(u"Save1.vsave2"));
		EXPECT_FALSE(extention.IsSaveHidden(u"Save"));
		EXPECT_FALSE(extention.IsSaveHidden(u""));
	}

	TEST(SaveGameExtentionTest, SaveFolderIsTheConfigurationFolderWithSaves)
	{
		struct Case
		{
			const char16_t* projectFolder;
			const char16_t* saveFolder;
		};
		// A project that prefers its own folder has the configuration folder "<project>Saved".
		const Case cases[] = {
			{u"C:\\Game\\", u"C:\\Game\\Saved\\Saves\\"},
			{u"/games/x/", u"/games/x/Saved\\Saves\\"},
		};
		for (const Case& row : cases)
		{
			const game::Game game(u"Name", row.projectFolder, true);
			SaveGameExtention extention;
			static_cast<game::BaseGameExtention&>(extention).SetGame(game);
			EXPECT_EQ(extention.GetSaveDirectory(), sys::WStringView(row.saveFolder));
		}

		// A configuration folder that ends in a forward slash keeps it: exactly one separator.
		const game::Game slashed(u"Config/", u"C:\\Game\\", false);
		SaveGameExtention extention;
		static_cast<game::BaseGameExtention&>(extention).SetGame(slashed);
		EXPECT_EQ(extention.GetSaveDirectory(), sys::WStringView(slashed.GetConfigPath().ToString() + u"Saves\\"));
		EXPECT_EQ(slashed.GetConfigPath().Back(), u'/');
	}

	TEST(SaveGameExtentionTest, SaveFolderFollowsTheConfigurationFallback)
	{
		// The Documents folder of this game cannot be made (a file is in the way).
		test::writeFileBytes(test::game::documentsFolder() / "SaveFollows", "in the way");
		const std::u16string project = file::fromFsPath(test::game::newFolder("SaveFollows")) + u"\\";
		const game::Game game(u"SaveFollows", project, false);
		SaveGameExtention extention;
		static_cast<game::BaseGameExtention&>(extention).SetGame(game);
		const std::u16string before = extention.GetSaveDirectory().ToString();
		EXPECT_EQ(before, game.GetConfigPath().ToString() + u"\\Saves\\");

		const test::game::MessageBoxes boxes;
		game.CheckConfigDirectory();
		EXPECT_EQ(game.GetConfigPath(), sys::WStringView(project + u"Saved"));
		EXPECT_EQ(extention.GetSaveDirectory(), sys::WStringView(project + u"Saved\\Saves\\"));
	}
}
