#include "sdk/File/FileException.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"

#include "tests/sdk/File/SdkLogCapture.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace vl::file
{
	namespace
	{
		namespace fs = std::filesystem;
		using ::testing::HasSubstr;
		using ::testing::UnorderedElementsAre;

		class FileSystemTest : public ::testing::Test
		{
		protected:
			// A path inside the temporary folder in the stored form.
			std::u16string at(const char* relative) const { return fromFsPath(m_temp / relative); }
			void write(const char* relative, const std::string& bytes = "data") const { test::writeFileBytes(m_temp / relative, bytes); }

			// Sets a file's modification time to whole seconds plus nanoseconds since 1970.
			void setWriteTime(const char* relative, std::int64_t seconds, long nanoseconds) const
			{
				const struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds}, {static_cast<time_t>(seconds), nanoseconds}};
				ASSERT_EQ(::utimensat(AT_FDCWD, (m_temp / relative).c_str(), times, 0), 0);
			}

			test::TempDir m_temp;
		};

		// Runs the call and checks that it throws a filesystem error naming the operation.
		void expectFsError(const std::function<void()>& call, const std::string& operation)
		{
			try
			{
				call();
				ADD_FAILURE() << "no exception, expected " << operation;
			}
			catch (const fs::filesystem_error& error)
			{
				EXPECT_THAT(error.what(), HasSubstr(operation + ":"));
			}
		}

		std::vector<std::u16string> collect(sys::Generator<sys::WStringView> walk)
		{
			std::vector<std::u16string> result;
			for (sys::WStringView entry : walk)
				result.push_back(entry.ToString());
			return result;
		}
	}

	TEST_F(FileSystemTest, ExistenceOfFilesAndFolders)
	{
		write("file.txt");
		EXPECT_TRUE(exists(at("file.txt")));
		EXPECT_FALSE(exists(at("missing")));
		EXPECT_FALSE(exists(at("missing\\child")));
		// A file where a folder is expected is "not there", not an error.
		EXPECT_FALSE(exists(at("file.txt\\child")));
		EXPECT_TRUE(isDirectory(fromFsPath(m_temp.Path())));
		EXPECT_FALSE(isDirectory(at("file.txt")));
		EXPECT_FALSE(isDirectory(at("missing")));
		EXPECT_FALSE(isEmpty(at("file.txt")));
		write("empty.txt", "");
		EXPECT_TRUE(isEmpty(at("empty.txt")));
		expectFsError([&] { isEmpty(at("missing")); }, "is_empty");
	}

	TEST_F(FileSystemTest, CreatingFolders)
	{
		createDirectory(at("one"));
		createDirectory(at("one"));
		EXPECT_TRUE(isDirectory(at("one")));
		expectFsError([&] { createDirectory(at("a\\b")); }, "create_directory");
		expectFsError([&] { createDirectories(at("a\\b")); }, "create_directory");
		createDirectories(at("two"));
		EXPECT_TRUE(isDirectory(at("two")));

		ensureAllDirectories(at("a\\b\\c\\"));
		EXPECT_TRUE(isDirectory(at("a/b/c")));
		ensureAllDirectories(at("a\\b\\c"));
	}

	TEST_F(FileSystemTest, FailedFolderChainIsReportedThenThrown)
	{
		write("file.txt");
		test::SdkLogCapture log;
		expectFsError([&] { createAllDirectories(at("file.txt\\sub\\deeper")); }, "create_directories");
		ASSERT_EQ(log.Lines().size(), 1u);
		EXPECT_TRUE(log.Lines()[0].isError);
		EXPECT_THAT(log.Lines()[0].text, HasSubstr("Failed to create all directories on path '"));
		EXPECT_THAT(log.Lines()[0].text, HasSubstr("create_directories"));
	}

	TEST_F(FileSystemTest, RemovingFilesAndTrees)
	{
		remove(at("missing"));
		EXPECT_FALSE(removeAll(at("missing")));
		write("tree/a/b.txt");
		write("tree/c.txt");
		EXPECT_TRUE(removeAll(at("tree")));
		EXPECT_FALSE(fs::exists(m_temp / "tree"));

		write("full/inner.txt");
		expectFsError([&] { remove(at("full")); }, "remove");
		EXPECT_TRUE(fs::exists(m_temp / "full" / "inner.txt"));
	}

	TEST_F(FileSystemTest, ClearingAFolderKeepsTheFolder)
	{
		write("box/a.txt");
		write("box/sub/b.txt");
		expectFsError([&] { clearDirectory(at("box"), false); }, "remove");
		EXPECT_TRUE(fs::exists(m_temp / "box" / "sub" / "b.txt"));

		clearDirectory(at("box"), true);
		EXPECT_TRUE(fs::is_directory(m_temp / "box"));
		EXPECT_TRUE(fs::is_empty(m_temp / "box"));
		expectFsError([&] { clearDirectory(at("missing"), true); }, "directory_iterator::directory_iterator");
	}

	TEST_F(FileSystemTest, CopyingAndRenaming)
	{
		write("tree/a.txt", "first");
		write("tree/sub/b.txt", "second");
		write("copy/a.txt", "old");
		copy(at("tree"), at("copy"));
		EXPECT_EQ(test::readFileBytes(m_temp / "copy" / "a.txt"), "first");
		EXPECT_EQ(test::readFileBytes(m_temp / "copy" / "sub" / "b.txt"), "second");
		expectFsError([&] { copy(at("missing"), at("other")); }, "copy");

		write("target.txt", "a much longer old content");
		copyFile(at("tree\\a.txt"), at("target.txt"));
		EXPECT_EQ(test::readFileBytes(m_temp / "target.txt"), "first");
		// Nothing but the two files remains: the copy went through a temporary beside the target.
		EXPECT_EQ(std::distance(fs::directory_iterator(m_temp.Path()), fs::directory_iterator()), 3);

		rename(at("target.txt"), at("renamed.txt"));
		EXPECT_TRUE(fs::exists(m_temp / "renamed.txt"));
		EXPECT_TRUE(tryRename(at("renamed.txt"), at("again.txt")));
		EXPECT_FALSE(tryRename(at("renamed.txt"), at("again.txt")));
		expectFsError([&] { rename(at("missing"), at("x")); }, "rename");

		EXPECT_EQ(moveToFolder(at("again.txt"), at("tree")), at("tree") + u"\\again.txt");
		EXPECT_TRUE(fs::exists(m_temp / "tree" / "again.txt"));

		createSymlink(at("tree\\a.txt"), at("link.txt"));
		EXPECT_EQ(test::readFileBytes(m_temp / "link.txt"), "first");
		expectFsError([&] { createSymlink(at("tree\\a.txt"), at("link.txt")); }, "create_symlink");
	}

	TEST_F(FileSystemTest, FailedFileCopyNamesBothPaths)
	{
		write("target.txt", "kept");
		try
		{
			copyFile(at("missing.txt"), at("target.txt"));
			FAIL() << "no exception";
		}
		catch (const FileException& error)
		{
			EXPECT_EQ(std::string(error.what()), "Failed to copy file from '" + sys::toUtf8(at("missing.txt")) + "' to '" + sys::toUtf8(at("target.txt")) +
					"': No such file or directory");
		}
		EXPECT_EQ(test::readFileBytes(m_temp / "target.txt"), "kept");
	}

	TEST_F(FileSystemTest, LongPathsAreUsedWhole)
	{
		// 300 characters in folders of 50, so that no single name passes the
		// system's own limit.
		std::string relative;
		while (relative.size() < 300)
			relative += std::string(49, 'x') + "/";
		relative += "file.bin";
		write(relative.c_str(), std::string(123, 'z'));
		EXPECT_EQ(getFileSize(at(relative.c_str())), 123u);
		expectFsError([&] { getFileSize(at("missing")); }, "file_size");
	}

	TEST_F(FileSystemTest, LastWriteTimesAreTicksSince1970)
	{
		write("file.txt");
		setWriteTime("file.txt", 1'700'000'000, 123'456'789);
		const std::int64_t ticks = 1'700'000'000LL * 10'000'000 + 1'234'567;
		EXPECT_EQ(getLastWriteTime(at("file.txt")), ticks);
		EXPECT_EQ(getLastWriteTimeSeconds(at("file.txt")), 1'700'000'000);
		expectFsError([&] { getLastWriteTime(at("missing")); }, "last_write_time");

		EXPECT_FALSE(getModifiedSince(at("file.txt"), ticks).has_value());
		EXPECT_EQ(getModifiedSince(at("file.txt"), ticks - 1), ticks);
		EXPECT_FALSE(getModifiedSinceSeconds(at("file.txt"), 1'700'000'000).has_value());
		EXPECT_EQ(getModifiedSinceSeconds(at("file.txt"), 1'699'999'999), 1'700'000'000);

		EXPECT_TRUE(isOlderThan(at("missing"), 0));
		EXPECT_FALSE(isOlderThan(at("file.txt"), ticks));
		EXPECT_TRUE(isOlderThan(at("file.txt"), ticks + 1));
	}

	TEST_F(FileSystemTest, SystemAttributeHasNoCounterpart)
	{
		write("file.txt");
		EXPECT_TRUE(setSystemAttribute(at("file.txt"), false));
		EXPECT_TRUE(setSystemAttribute(at("file.txt"), true));
		EXPECT_FALSE(setSystemAttribute(at("missing"), false));
	}

	TEST_F(FileSystemTest, WalksMatchExtensionsExactly)
	{
		write("Game/First.vlgame");
		write("Game/Builds/Second.vlgame");
		write("Game/Builds/Other.VLGAME");
		write("Game/notes.txt");
		fs::create_directories(m_temp / "Game" / "Empty.vlgame");

		const std::u16string game = at("Game");
		const auto withDot = collect(iterateDirectory(game, true, u".vlgame"));
		EXPECT_THAT(withDot, UnorderedElementsAre(game + u"\\First.vlgame", game + u"\\Builds\\Second.vlgame"));
		EXPECT_THAT(collect(iterateDirectory(game, true, u"vlgame")), UnorderedElementsAre(withDot[0], withDot[1]));
		EXPECT_THAT(collect(iterateDirectory(game, false, u"vlgame")), UnorderedElementsAre(game + u"\\First.vlgame"));
		EXPECT_EQ(collect(iterateDirectory(game, true, u"")).size(), 4u);

		EXPECT_EQ(findFirstFile(game, false, u".vlgame"), game + u"\\First.vlgame");
		EXPECT_FALSE(findFirstFile(game, true, u".vscene2").has_value());
	}

	TEST_F(FileSystemTest, NewestProjectByLastWriteTimeWins)
	{
		write("Builds/Old/Old.vlgame");
		write("Builds/New/New.vlgame");
		write("Builds/Mid/Mid.vlgame");
		setWriteTime("Builds/Old/Old.vlgame", 1'600'000'000, 0);
		setWriteTime("Builds/New/New.vlgame", 1'600'000'000, 500);
		setWriteTime("Builds/Mid/Mid.vlgame", 1'500'000'000, 0);

		std::u16string newest;
		std::int64_t newestTime = 0;
		for (sys::WStringView path : iterateDirectory(at("Builds"), true, u"vlgame"))
		{
			const std::int64_t written = getLastWriteTime(path);
			if (newest.empty() || written > newestTime)
			{
				newest = path.ToString();
				newestTime = written;
			}
		}
		EXPECT_EQ(newest, at("Builds\\New\\New.vlgame"));
	}

	TEST_F(FileSystemTest, EntriesAndFolders)
	{
		write("Root/a.txt");
		write("Root/Sub/b.txt");
		write("Root/Sub/Deep/c.txt");
		const std::u16string root = at("Root");
		EXPECT_THAT(collect(iterateEntries(root, false)), UnorderedElementsAre(root + u"\\a.txt", root + u"\\Sub"));
		EXPECT_EQ(collect(iterateEntries(root, true)).size(), 5u);

		EXPECT_THAT(collect(iterateFolders(root, false)), UnorderedElementsAre(u"Sub"));
		const std::u16string rootWithoutSlash = root.substr(1);
		EXPECT_THAT(collect(iterateFolders(root, true)), UnorderedElementsAre(rootWithoutSlash + u"\\Sub", rootWithoutSlash + u"\\Sub\\Deep"));
	}

	TEST_F(FileSystemTest, WalkErrorsArriveWhenTheWalkIsRead)
	{
		std::u16string missing = at("missing");
		sys::Generator<sys::WStringView> walk = iterateEntries(missing, false);
		// The folder text may go away: the walk holds its own copy.
		missing.assign(u"changed");
		expectFsError([&] { (void)walk.begin(); }, "directory_iterator::directory_iterator");
		expectFsError([&] { (void)iterateDirectory(at("missing"), true, u"").begin(); }, "recursive_directory_iterator::recursive_directory_iterator");
	}
}
