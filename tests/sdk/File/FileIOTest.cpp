#include "sdk/File/FileException.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/ReplacingFile.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"

#include "tests/sdk/File/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace vl::file
{
	namespace
	{
		class FileIOTest : public ::testing::Test
		{
		protected:
			std::u16string at(const char* relative) const { return fromFsPath(m_temp / relative); }
			std::string narrowAt(const char* relative) const { return (m_temp / relative).string(); }

			// Expects a FileException with exactly this message.
			template <class Call>
			static void expectFileError(Call&& call, const std::string& message)
			{
				try
				{
					call();
					ADD_FAILURE() << "no exception, expected: " << message;
				}
				catch (const FileException& error)
				{
					EXPECT_EQ(std::string(error.what()), message);
				}
			}

			test::TempDir m_temp;
		};

		const std::string binaryBytes("\x00\x01\xFF\r\n\x1A text", 12);
	}

	TEST_F(FileIOTest, SavedBytesLoadBackExactly)
	{
		saveFile(at("wide.bin"), binaryBytes);
		EXPECT_EQ(test::readFileBytes(m_temp / "wide.bin"), binaryBytes);
		EXPECT_EQ(loadFileToString(at("wide.bin")), binaryBytes);

		EXPECT_EQ(saveFile(sys::StringView(narrowAt("narrow.bin")), binaryBytes.data(), binaryBytes.size()), 0);
		EXPECT_EQ(loadFileToString(sys::StringView(narrowAt("narrow.bin"))), binaryBytes);

		// Backslashes are separators in both forms.
		std::filesystem::create_directories(m_temp / "sub");
		saveFile(at("sub\\file.bin"), sys::StringView("abc"));
		EXPECT_EQ(loadFileToString(sys::StringView(narrowAt("sub") + "\\file.bin")), "abc");
	}

	TEST_F(FileIOTest, EmptyFilesAndEmptySaves)
	{
		test::writeFileBytes(m_temp / "old.bin", "old content");
		saveFile(at("old.bin"), sys::StringView());
		EXPECT_EQ(std::filesystem::file_size(m_temp / "old.bin"), 0u);
		EXPECT_EQ(loadFileToString(at("old.bin")), "");
		// Replacing left nothing else behind.
		EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_temp.Path()), std::filesystem::directory_iterator()), 1);
	}

	TEST_F(FileIOTest, OpenFailuresNameThePathAndTheError)
	{
		expectFileError([&] { loadFileToString(at("missing.bin")); },
			"Failed to open file for loading. File '" + sys::toUtf8(at("missing.bin")) + "'. Error: No such file or directory (2)");
		expectFileError([&] { loadFileToString(sys::StringView(narrowAt("missing.bin"))); },
			"Failed to open file for loading. File '" + narrowAt("missing.bin") + "'. Error: No such file or directory (2)");
		expectFileError([&] { loadFileToString(fromFsPath(m_temp.Path())); },
			"Failed to open file for loading. File '" + sys::toUtf8(fromFsPath(m_temp.Path())) + "'. Error: Is a directory (21)");

		expectFileError([&] { saveFile(at("missing\\file.bin"), sys::StringView("x")); },
			"Failed to open file for saving. File '" + sys::toUtf8(at("missing\\file.bin")) + "'. Error: No such file or directory (2)");
		EXPECT_TRUE(std::filesystem::is_empty(m_temp.Path()));
	}

	TEST_F(FileIOTest, LongPathsAreUsedWhole)
	{
		std::string relative;
		while (relative.size() < 300)
			relative += std::string(49, 'y') + "/";
		std::filesystem::create_directories(m_temp / relative);
		relative += "file.bin";
		saveFile(at(relative.c_str()), binaryBytes);
		EXPECT_EQ(test::readFileBytes(m_temp / relative), binaryBytes);
		EXPECT_EQ(loadFileToString(at(relative.c_str())), binaryBytes);
	}

	TEST_F(FileIOTest, AShortWriteFailsAndKeepsTheOldFile)
	{
		test::writeFileBytes(m_temp / "kept.bin", "old content");
		{
			// The system accepts only part of the bytes.
			const test::FileSizeLimit limit(100);
			ASSERT_TRUE(limit.IsActive());
			try
			{
				saveFile(at("kept.bin"), std::string(1000, 'n'));
				ADD_FAILURE() << "no exception";
			}
			catch (const FileException& error)
			{
				EXPECT_EQ(std::string(error.what()), "Failed to write file. File '" + sys::toUtf8(at("kept.bin")) + "'. Error: File too large (27)");
			}
		}
		EXPECT_EQ(test::readFileBytes(m_temp / "kept.bin"), "old content");
		EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_temp.Path()), std::filesystem::directory_iterator()), 1);
	}

	TEST_F(FileIOTest, AShortReadFails)
	{
		// A kernel attribute file states a size of one page but holds a few bytes.
		const char* attribute = "/sys/kernel/profiling";
		std::error_code error;
		if (std::filesystem::file_size(attribute, error) != 4096 || error)
			GTEST_SKIP() << attribute << " is not available";
		try
		{
			loadFileToString(sys::StringView(attribute));
			ADD_FAILURE() << "no exception";
		}
		catch (const FileException& failure)
		{
			EXPECT_EQ(std::string(failure.what()).rfind("Failed to read file. File '/sys/kernel/profiling'. Error: only ", 0), 0u) << failure.what();
		}
	}

	// A writer killed before its commit (here a child process that ends
	// without unwinding) leaves its temporary file and the old file as they
	// were; the next save of the same file replaces it and removes the
	// leftover, but not the temporary files of other files or of processes
	// that still run.
	TEST_F(FileIOTest, ASaveKilledMidWriteKeepsTheOldFileAndTheNextSaveRemovesItsLeftover)
	{
		const std::string target = narrowAt("save.vsave2");
		saveFile(sys::StringView(target), "old save");
		const pid_t child = ::fork();
		ASSERT_GE(child, 0);
		if (child == 0)
		{
			ReplacingFile replacement{sys::StringView(target)};
			std::FILE* file = std::fopen(replacement.GetTempPath().c_str(), "wb");
			std::fputs("half of a new sa", file);
			std::fclose(file);
			::_exit(0);
		}
		int status = 0;
		ASSERT_EQ(::waitpid(child, &status, 0), child);
		const auto names = [this]
		{
			std::set<std::string> found;
			for (const auto& entry : std::filesystem::directory_iterator(m_temp.Path()))
				found.insert(entry.path().filename().string());
			return found;
		};
		const std::set<std::string> afterKill = names();
		ASSERT_EQ(afterKill.size(), 2u);
		EXPECT_EQ(afterKill.count("save.vsave2"), 1u);
		EXPECT_EQ(afterKill.rbegin()->rfind("save.vsave2.~tmp" + std::to_string(child) + "-", 0), 0u) << *afterKill.rbegin();
		EXPECT_EQ(loadFileToString(sys::StringView(target)), "old save");

		// Not leftovers of this save: another file's, and one of a running process.
		const std::string running = "save.vsave2.~tmp" + std::to_string(::getppid()) + "-3";
		test::writeFileBytes(m_temp / "other.vsave2.~tmp1-0", "x");
		test::writeFileBytes(m_temp / running, "x");
		saveFile(sys::StringView(target), "new save");
		EXPECT_EQ(loadFileToString(sys::StringView(target)), "new save");
		EXPECT_EQ(names(), (std::set<std::string>{"save.vsave2", "other.vsave2.~tmp1-0", running}));
	}
}
