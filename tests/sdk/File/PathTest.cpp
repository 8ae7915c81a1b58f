#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/WorkingDirectory.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vl::file
{
	namespace
	{
		std::u16string text(sys::WStringView view)
		{
			return view.ToString();
		}

		// Keeps the test's working directory from leaking into other tests.
		class PathTest : public ::testing::Test
		{
		protected:
			PathTest() : m_previous(std::filesystem::current_path()) {}
			~PathTest() override { std::filesystem::current_path(m_previous); }

			std::u16string stored(const std::filesystem::path& path) const { return fromFsPath(path); }

			test::TempDir m_temp;
			std::filesystem::path m_previous;
		};
	}

	TEST(PathTextTest, FolderFileNameAndExtension)
	{
		EXPECT_EQ(text(getDirectory(u"C:\\Game\\Data\\file.bin")), u"C:\\Game\\Data");
		EXPECT_EQ(text(getDirectory(u"a/b\\c")), u"a/b");
		EXPECT_EQ(text(getDirectory(u"file.bin")), u".\\");
		EXPECT_EQ(text(getDirectory(u".hidden")), u"");
		EXPECT_EQ(text(getDirectory(u"x\\Assets\\y\\z", u"\\Assets")), u"x");
		EXPECT_EQ(text(getDirectory(u"\\Assets\\y", u"\\Assets")), u"");
		EXPECT_EQ(text(getDirectory(u"x\\y", u"\\Assets")), u"x\\y");

		EXPECT_EQ(text(getFileName(u"a\\b/c.txt")), u"c.txt");
		EXPECT_EQ(text(getFileName(u"c.txt")), u"c.txt");
		EXPECT_EQ(getFileName(sys::StringView("a/b\\c.txt")).ToString(), "c.txt");

		EXPECT_EQ(text(getExtension(u"archive.tar.gz")), u"gz");
		EXPECT_EQ(text(getExtension(u".hidden")), u"");
		EXPECT_EQ(text(getExtension(u"name")), u"");
		EXPECT_EQ(text(removeExtension(u"archive.tar.gz")), u"archive.tar");
		EXPECT_EQ(text(removeExtension(u".hidden")), u"hidden");
		EXPECT_EQ(text(removeExtension(u"name")), u"name");
	}

	TEST(PathTextTest, JoiningPieces)
	{
		EXPECT_EQ(joinPath(u"Saves", u"a.vsave2"), u"Saves\\a.vsave2");
		EXPECT_EQ(joinPath(u"Saves\\", u"a.vsave2"), u"Saves\\a.vsave2");
		EXPECT_EQ(joinPath(u"Saves/", u"sub\\"), u"Saves/sub");
		EXPECT_EQ(joinPath(u"", u"a"), u"a");
		EXPECT_EQ(joinPath(u"", u""), u"");

		EXPECT_EQ(addExtension(u"Scene", u".vpak"), u"Scene.vpak");
		EXPECT_EQ(addExtension(u"Scene", u"vpak"), u"Scene.vpak");

		EXPECT_EQ(makeFolderPath(u"..", u"Logs"), u"..\\Logs\\");
		EXPECT_EQ(makeFolderPath(u"C:/a/", u"b"), u"C:/a/b\\");
		EXPECT_EQ(makeFolderPath(u"a", std::u16string(), u"b\\"), u"a\\b\\");
		EXPECT_EQ(makeFolderPath(u"a\\", u"\\b"), u"a\\\\b\\");
		EXPECT_EQ(makeFolderPath(u""), u"");

		EXPECT_EQ(text(getPathRest(u"C:\\Game\\Data\\x.vpak", u"C:\\Game")), u"Data\\x.vpak");
		EXPECT_EQ(text(getPathRest(u"C:\\Game\\Data", u"C:\\Game\\")), u"Data");
	}

	TEST(PathTextTest, ParentsAndComponents)
	{
		EXPECT_EQ(text(getParentPath(u"a\\b\\c\\")), u"a\\b\\");
		EXPECT_EQ(text(getParentPath(u"a\\b\\c")), u"a\\b\\");
		EXPECT_EQ(text(getParentPath(u"a/b")), u"a/");
		EXPECT_EQ(text(getParentPath(u"abc")), u"abc");
		EXPECT_EQ(text(getParentPath(u"a\\b\\c", 1)), u"a\\b\\");
		EXPECT_EQ(text(getParentPath(u"a\\b\\c", 2)), u"a\\");
		EXPECT_EQ(text(getParentPath(u"a\\b\\c", 3)), u"");
		EXPECT_EQ(text(getParentPath(u"a\\b\\c", 0)), u"a\\b\\c");

		EXPECT_EQ(text(getLastComponent(u"a\\b\\")), u"b\\");
		EXPECT_EQ(text(getLastComponent(u"a\\b")), u"b");
		EXPECT_EQ(text(getLastComponent(u"a/b")), u"a/b");

		EXPECT_EQ(text(getFolderName(u"a\\b\\c.txt")), u"b");
		EXPECT_EQ(text(getFolderName(u"b\\c.txt")), u"b");
		EXPECT_EQ(text(getFolderName(u"c.txt")), u"c.txt");
	}

	TEST_F(PathTest, AbsolutePathsAddASeparatorOnlyWithoutDots)
	{
		std::filesystem::current_path(m_temp.Path());
		const std::u16string base = stored(m_temp.Path());
		EXPECT_EQ(getAbsolutePath(u"Saves"), base + u"\\Saves\\");
		EXPECT_EQ(getAbsolutePath(u"Saves.old"), base + u"\\Saves.old");
		EXPECT_EQ(getAbsolutePath(u""), u"");

		std::filesystem::create_directories(m_temp / "first.last" / "Game");
		std::filesystem::current_path(m_temp / "first.last");
		EXPECT_EQ(getAbsolutePath(u"Game"), base + u"\\first.last\\Game");
	}

	TEST_F(PathTest, RelativeTextsResolveToTheirFolders)
	{
		std::filesystem::create_directories(m_temp / "Game" / "Bin");
		std::filesystem::current_path(m_temp / "Game" / "Bin");
		const std::u16string base = stored(m_temp.Path());
		EXPECT_EQ(getAbsolutePath(u"..\\Logs\\"), base + u"\\Game\\Logs\\");
		EXPECT_EQ(getAbsolutePath(u"..\\..\\Logs"), base + u"\\Logs\\");
		EXPECT_EQ(getAbsolutePath(u".\\Data\\..\\Scenes\\a.vscene2"), base + u"\\Game\\Bin\\Scenes\\a.vscene2");
		EXPECT_EQ(getAbsolutePath(makeFolderPath(u"..", u"Logs")), base + u"\\Game\\Logs\\");
		EXPECT_EQ(replaceFileName(u"..\\old.txt", u"new"), base + u"\\Game\\new.txt");
	}

	TEST_F(PathTest, RelativeFormOfAPath)
	{
		const std::u16string base = stored(m_temp.Path());
		EXPECT_EQ(getRelativePath(base + u"\\a", base + u"\\a\\x\\f.txt"), u"x\\f.txt");
		EXPECT_EQ(getRelativePath(base + u"\\a\\b", base + u"\\a\\c\\f.txt"), u"../c\\f.txt");
		EXPECT_EQ(getRelativePath(base + u"\\a\\b\\c", base + u"\\a\\bc\\f.txt"), u"../../bc\\f.txt");
	}
}
