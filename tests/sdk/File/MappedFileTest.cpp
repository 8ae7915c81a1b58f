#include "sdk/File/FileException.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/MappedFile.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"

#include "tests/sdk/File/SdkLogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vl::file
{
	namespace
	{
		class MappedFileTest : public ::testing::Test
		{
		protected:
			MappedFileTest() : m_previousDelay(MappedFile::GetRetryDelay()) { MappedFile::SetRetryDelay(std::chrono::milliseconds(1)); }
			~MappedFileTest() override { MappedFile::SetRetryDelay(m_previousDelay); }

			std::u16string at(const char* relative) const { return fromFsPath(m_temp / relative); }

			template <class Call>
			static std::string mappedFileError(Call&& call)
			{
				try
				{
					call();
				}
				catch (const MappedFileException& error)
				{
					return error.what();
				}
				return "no exception";
			}

			test::TempDir m_temp;
			std::chrono::milliseconds m_previousDelay;
		};
	}

	TEST_F(MappedFileTest, MapsTheSameBytesAsAWholeFileLoad)
	{
		std::string bytes;
		for (int i = 0; i < 70000; ++i)
			bytes += static_cast<char>(i * 7);
		test::writeFileBytes(m_temp / "data.bin", bytes);

		const MappedFile file(at("data.bin"));
		EXPECT_TRUE(file.HasData());
		EXPECT_EQ(file.GetData().Std(), loadFileToString(at("data.bin")));
	}

	TEST_F(MappedFileTest, NotOpenAndClosedFilesAreEmpty)
	{
		MappedFile file;
		EXPECT_FALSE(file.HasData());
		ASSERT_NE(file.GetData().Data(), nullptr);
		EXPECT_TRUE(file.GetData().IsEmpty());

		test::writeFileBytes(m_temp / "data.bin", "abc");
		MappedFile opened(at("data.bin"));
		MappedFile moved(std::move(opened));
		EXPECT_FALSE(opened.HasData());
		EXPECT_EQ(moved.GetData().Std(), "abc");
		moved.Close();
		EXPECT_FALSE(moved.HasData());
		EXPECT_NE(moved.GetData().Data(), nullptr);
	}

	TEST_F(MappedFileTest, AnEmptyFileCannotBeMapped)
	{
		test::writeFileBytes(m_temp / "empty.bin", "");
		EXPECT_EQ(mappedFileError([&] { MappedFile file(at("empty.bin")); }),
			"Failed to CreateFileMapping when trying to open mapped file '" + sys::toUtf8(at("empty.bin")) + "': Invalid argument");
	}

	TEST_F(MappedFileTest, AMissingFileIsTriedThreeTimes)
	{
		test::SdkLogCapture log;
		const std::string path = sys::toUtf8(at("missing.bin"));
		EXPECT_EQ(mappedFileError([&] { MappedFile file(at("missing.bin")); }),
			"Failed to CreateFile when trying to open mapped file '" + path + "': No such file or directory");
		ASSERT_EQ(log.Lines().size(), 2u);
		for (int attempt = 0; attempt < 2; ++attempt)
		{
			EXPECT_TRUE(log.Lines()[attempt].isError);
			EXPECT_EQ(log.Lines()[attempt].text, "Failed to CreateFile when trying to open mapped file '" + path + "' (trying again " +
					std::to_string(attempt) + "): No such file or directory");
		}
	}

	TEST_F(MappedFileTest, AFileThatAppearsDuringTheWaitOpensOnTheNextTry)
	{
		static std::filesystem::path s_appearing;
		static int s_reports;
		s_appearing = m_temp / "late.bin";
		s_reports = 0;
		const auto previous = sys::impl::getLogSDKCallback();
		// The report of the first failed try comes right before the wait.
		sys::impl::setLogSDKCallback([](sys::StringView, bool)
			{
				++s_reports;
				test::writeFileBytes(s_appearing, "late");
			});
		try
		{
			const MappedFile file(at("late.bin"));
			EXPECT_EQ(file.GetData().Std(), "late");
			EXPECT_EQ(s_reports, 1);
		}
		catch (...)
		{
			sys::impl::setLogSDKCallback(previous);
			throw;
		}
		sys::impl::setLogSDKCallback(previous);
	}

	TEST_F(MappedFileTest, ReplacingAMappedFileKeepsTheMappedBytes)
	{
		test::writeFileBytes(m_temp / "data.bin", "the old content of the file");
		const MappedFile old(at("data.bin"));
		saveFile(at("data.bin"), sys::StringView("new"));
		EXPECT_EQ(old.GetData().Std(), "the old content of the file");
		EXPECT_EQ(MappedFile(at("data.bin")).GetData().Std(), "new");
	}
}
