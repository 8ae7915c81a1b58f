#include "sdk/File/WorkingDirectory.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"

#include "tests/sdk/File/SdkLogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace vl::file
{
	namespace
	{
		class WorkingDirectoryTest : public ::testing::Test
		{
		protected:
			WorkingDirectoryTest() : m_previous(std::filesystem::current_path())
			{
				for (const char* folder : {"A", "B", "C"})
					std::filesystem::create_directories(m_temp / folder);
				std::filesystem::current_path(m_temp.Path());
			}
			~WorkingDirectoryTest() override { std::filesystem::current_path(m_previous); }

			std::filesystem::path current() const { return std::filesystem::current_path(); }
			std::u16string stored(const char* relative) const { return fromFsPath(m_temp / relative); }

			test::TempDir m_temp;
			std::filesystem::path m_previous;
		};
	}

	TEST_F(WorkingDirectoryTest, NestedScopesRestoreInReverseOrder)
	{
		{
			WorkingDirectory outer(u"A", false, false);
			ASSERT_TRUE(outer.IsValid());
			EXPECT_EQ(outer.GetPath(), stored("A") + u"\\");
			EXPECT_EQ(current(), m_temp / "A");
			{
				// Relative to the folder the outer scope entered.
				WorkingDirectory inner(u"..\\B", false, false);
				EXPECT_EQ(current(), m_temp / "B");
				EXPECT_EQ(inner.GetPreviousPath(), stored("A"));
			}
			EXPECT_EQ(current(), m_temp / "A");
		}
		EXPECT_EQ(current(), m_temp.Path());
	}

	TEST_F(WorkingDirectoryTest, AnExceptionLeavingTheScopeRestores)
	{
		try
		{
			WorkingDirectory outer(u"A", false, false);
			WorkingDirectory inner(u"..\\C", false, false);
			EXPECT_EQ(current(), m_temp / "C");
			throw std::runtime_error("leaving");
		}
		catch (const std::runtime_error&)
		{
		}
		EXPECT_EQ(current(), m_temp.Path());
	}

	TEST_F(WorkingDirectoryTest, MissingFolderWarnsOnceAndRestoresNothing)
	{
		test::SdkLogCapture log;
		{
			WorkingDirectory missing(u"Missing", false, false);
			EXPECT_FALSE(missing.IsValid());
			EXPECT_TRUE(missing.GetPath().IsEmpty());
			EXPECT_EQ(current(), m_temp.Path());
			// Moving elsewhere in the meantime must survive the destructor.
			std::filesystem::current_path(m_temp / "A");
		}
		EXPECT_EQ(current(), m_temp / "A");
		ASSERT_EQ(log.Lines().size(), 1u);
		EXPECT_FALSE(log.Lines()[0].isError);
		EXPECT_EQ(log.Lines()[0].text,
			"Failed to set current working directory to '" + sys::toUtf8(stored("Missing")) + "\\': No such file or directory");

		WorkingDirectory quiet(u"Missing", false, true);
		EXPECT_FALSE(quiet.IsValid());
		EXPECT_EQ(log.Lines().size(), 1u);
	}

	TEST_F(WorkingDirectoryTest, ParentFolderFormEntersTheFilesFolder)
	{
		test::writeFileBytes(m_temp / "B" / "file.bin", "x");
		WorkingDirectory scope(u"B\\file.bin", true, false);
		EXPECT_EQ(current(), m_temp / "B");
	}

	TEST_F(WorkingDirectoryTest, CreatingFormMakesTheFolderChain)
	{
		std::filesystem::current_path(m_temp / "A");
		{
			WorkingDirectory logs(u"..\\Game\\Logs\\");
			ASSERT_TRUE(logs.IsValid());
			EXPECT_EQ(logs.GetPath(), stored("Game") + u"\\Logs\\");
			EXPECT_EQ(current(), m_temp / "Game" / "Logs");
		}
		EXPECT_EQ(current(), m_temp / "A");
	}

	TEST_F(WorkingDirectoryTest, ConditionalAndNoChangeForms)
	{
		WorkingDirectory skipped(u"A", false);
		EXPECT_FALSE(skipped.IsValid());
		EXPECT_EQ(skipped.GetPath(), fromFsPath(m_temp.Path()));
		EXPECT_EQ(current(), m_temp.Path());
		{
			WorkingDirectory entered(u"A", true);
			EXPECT_EQ(current(), m_temp / "A");
		}
		EXPECT_EQ(current(), m_temp.Path());
		WorkingDirectory none;
		EXPECT_FALSE(none.IsValid());
	}

	TEST_F(WorkingDirectoryTest, OnlyTheMovedToObjectRestores)
	{
		auto* source = new WorkingDirectory(u"A", false, false);
		WorkingDirectory target(std::move(*source));
		EXPECT_FALSE(source->IsValid());
		EXPECT_TRUE(target.IsValid());
		std::filesystem::current_path(m_temp / "C");
		delete source;
		EXPECT_EQ(current(), m_temp / "C");
		target.Restore();
		EXPECT_EQ(current(), m_temp.Path());
		EXPECT_FALSE(target.IsValid());

		WorkingDirectory assigned(u"B", false, false);
		WorkingDirectory other(u"..\\C", false, false);
		// Assignment drops the target's own restore and takes the source's.
		assigned = std::move(other);
		EXPECT_EQ(current(), m_temp / "C");
		assigned.Restore();
		EXPECT_EQ(current(), m_temp / "B");
	}
}
