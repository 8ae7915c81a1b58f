#include "engine/Game/ConfigMigration.h"
#include "engine/Game/Game.h"
#include "platform/window/MessageBox.h"
#include "sdk/File/SystemPath.h"
#include "tests/engine/Core/ModuleTestSupport.h"
#include "tests/engine/Game/GameTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
namespace fs = std::filesystem;

namespace
{
	bool startsWith(const std::string& text, const std::string& start)
	{
		return text.compare(0, start.size(), start) == 0;
	}

	std::u16string folderPath(const fs::path& folder)
	{
		return file::fromFsPath(folder) + u"\\";
	}

	// The game's Documents folder is blocked: a file stands where it would be.
	void blockDocumentsFolder(const std::string& gameName)
	{
		test::writeFileBytes(test::game::documentsFolder() / gameName, "in the way");
	}

	TEST(ConfigDirectoryTest, BlockedDocumentsFolderFallsBackToTheGameFolderWithoutBlocking)
	{
		blockDocumentsFolder("Fallback");
		const fs::path project = test::game::newFolder("Fallback");
		const std::u16string documents = file::fromFsPath(test::game::documentsFolder() / "Fallback");
		const test::game::MessageBoxes boxes;
		const test::modules::LogLines log;
		{
			const game::Game game(u"Fallback", folderPath(project), false);
			EXPECT_EQ(game.GetConfigPath(), sys::WStringView(documents));
			game.CheckConfigDirectory();
			EXPECT_EQ(game.GetConfigPath(), sys::WStringView(folderPath(project) + u"Saved"));
		}
		EXPECT_TRUE(fs::is_directory(project / "Saved"));
		EXPECT_FALSE(fs::exists(project / "Saved" / ".access"));
		// The notice is shown once, headless as a logged box answered at once.
		ASSERT_EQ(boxes.Shown().size(), 1u);
		EXPECT_TRUE(startsWith(boxes.Shown()[0], "Fehler beim Zugriff auf Einstellungen.|Das Spiel konnte nicht auf den Dokumente-Ordner '" +
													   sys::toUtf8(documents) + "' zugreifen.\nStattdessen werden Savegames direkt in '"))
			<< boxes.Shown()[0];
		EXPECT_EQ(log.With("Trying to access folder").size(), 1u);
		EXPECT_EQ(log.With("Error: Failed to access documents-folder at '" + sys::toUtf8(documents) + "':").size(), 1u);
		EXPECT_EQ(log.With("Info: Using '" + sys::toUtf8(folderPath(project)) + "Saved' as alternative location for config-directory.").size(), 1u);

		// The next start finds the game folder: the same fallback without a box,
		// and the settings question is not asked.
		const game::Game again(u"Fallback", folderPath(project), false);
		again.CheckConfigDirectory();
		EXPECT_EQ(again.GetConfigPath(), sys::WStringView(folderPath(project) + u"Saved"));
		EXPECT_EQ(boxes.Shown().size(), 1u);
	}

	TEST(ConfigDirectoryTest, FailuresPassOnWhenNoFolderCanBeUsed)
	{
		const test::game::MessageBoxes boxes;
		const test::modules::LogLines log;
		// The project folder lies below a file, so "Saved" cannot be made there either.
		const fs::path blocker = test::game::newFolder("NoFolder") / "file";
		test::writeFileBytes(blocker, "in the way");

		// A game that prefers its own folder does not fall back.
		const game::Game prefers(u"NoFolder", folderPath(blocker), true);
		EXPECT_THROW(prefers.CheckConfigDirectory(), std::exception);
		EXPECT_TRUE(log.With("Failed to access documents-folder").empty());

		blockDocumentsFolder("NoFolder");
		const game::Game documents(u"NoFolder", folderPath(blocker), false);
		EXPECT_THROW(documents.CheckConfigDirectory(), std::exception);
		EXPECT_EQ(log.With("Error: Failed to access alternative location for config-files '" + sys::toUtf8(folderPath(blocker)) + "Saved':").size(), 1u);
		EXPECT_TRUE(boxes.Shown().empty());
	}

	TEST(ConfigDirectoryTest, SettingsInBothFoldersAskAndHeadlessKeepsBoth)
	{
		const fs::path project = test::game::newFolder("Both");
		test::writeFileBytes(project / "Saved" / "Input.vyml", "game folder");
		const test::game::MessageBoxes boxes;
		for (int start = 0; start < 2; ++start)
		{
			const game::Game game(u"Both", folderPath(project), false);
			game.CheckConfigDirectory();
			EXPECT_EQ(game.GetConfigPath(), sys::WStringView(file::fromFsPath(test::game::documentsFolder() / "Both")));
		}
		// Cancel is the default answer: both folders stay, and the question comes at every start.
		ASSERT_EQ(boxes.Shown().size(), 2u);
		EXPECT_TRUE(startsWith(boxes.Shown()[1], "Fehler beim Zugriff auf Einstellungen.|Spieleinstellungen/Spielstände wurden im Spiel-Ordner '"));
		EXPECT_EQ(test::readFileBytes(project / "Saved" / "Input.vyml"), "game folder");
		EXPECT_TRUE(fs::is_directory(test::game::documentsFolder() / "Both"));
	}

	class ConfigMigrationTest : public ::testing::Test
	{
	protected:
		ConfigMigrationTest()
		{
			test::writeFileBytes(m_project / "Saved" / "Input.vyml", "from game folder");
			test::writeFileBytes(m_project / "Saved" / "Saves" / "One.vsave2", "save");
			test::writeFileBytes(m_config / "Input.vyml", "from documents");
			test::writeFileBytes(m_config / "Config.vyml", "kept");
		}

		void Apply(int answer) { game::impl::applyConfigMigration(answer, GameConfig(), file::fromFsPath(m_config)); }
		std::u16string GameConfig() const { return folderPath(m_project) + u"Saved"; }

		fs::path m_project = test::game::newFolder("Migration");
		fs::path m_config = test::game::newFolder("MigrationConfig") / "Game";
		test::game::MessageBoxes m_boxes;
	};

	TEST_F(ConfigMigrationTest, YesTakesTheGameFolderOverAndKeepsTheOldSettings)
	{
		Apply(platform::id::Yes);
		EXPECT_EQ(test::readFileBytes(m_config / "Input.vyml"), "from game folder");
		EXPECT_EQ(test::readFileBytes(m_config / "Saves" / "One.vsave2"), "save");
		EXPECT_EQ(test::readFileBytes(m_config / "Config.vyml"), "kept");
		EXPECT_EQ(test::readFileBytes(fs::path(m_config.string() + ".old") / "Input.vyml"), "from documents");
		EXPECT_FALSE(fs::exists(m_project / "Saved"));
		EXPECT_EQ(m_boxes.Shown(), (std::vector<std::string>{"Erfolg|Spieleinstellungen erfolgreich übernommen."}));
	}

	TEST_F(ConfigMigrationTest, NoKeepsTheGameFolderAsBackupAndRemovesIt)
	{
		Apply(platform::id::No);
		EXPECT_EQ(test::readFileBytes(m_project / "Saved.old" / "Input.vyml"), "from game folder");
		EXPECT_FALSE(fs::exists(m_project / "Saved"));
		EXPECT_EQ(test::readFileBytes(m_config / "Input.vyml"), "from documents");
		EXPECT_TRUE(m_boxes.Shown().empty());
	}

	TEST_F(ConfigMigrationTest, CancelChangesNothing)
	{
		Apply(platform::id::Cancel);
		EXPECT_EQ(test::readFileBytes(m_project / "Saved" / "Input.vyml"), "from game folder");
		EXPECT_EQ(test::readFileBytes(m_config / "Input.vyml"), "from documents");
		EXPECT_FALSE(fs::exists(m_project / "Saved.old"));
		EXPECT_TRUE(m_boxes.Shown().empty());
	}

	TEST_F(ConfigMigrationTest, FailedCopyIsReportedAndLeavesTheGameFolder)
	{
		const test::modules::LogLines log;
		// The backup of the configuration folder cannot be made: a file holds its name.
		test::writeFileBytes(fs::path(m_config.string() + ".old"), "in the way");
		Apply(platform::id::Yes);
		EXPECT_EQ(test::readFileBytes(m_project / "Saved" / "Input.vyml"), "from game folder");
		EXPECT_EQ(log.With("Error: There was an issue trying to copy game-data from '" + sys::toUtf8(GameConfig()) + "' to '").size(), 1u);
		ASSERT_EQ(m_boxes.Shown().size(), 1u);
		EXPECT_TRUE(startsWith(m_boxes.Shown()[0], "Fehler beim Kopieren der Spieleinstellungen.|Spieleinstellungen konnten nicht kopiert werden."));
	}
}
