#include "engine/System/ModuleLog.h"

#include "engine/System/Log.h"
#include "sdk/File/FileException.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/System/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <vector>

namespace vl::sys
{
	namespace
	{
		namespace fs = std::filesystem;

		// The log opens "..\Logs\Output.txt" relative to the working directory
		// of its first line. Before any test of this program runs, that first
		// line is written from inside a temporary folder, so no test of the
		// suite writes a log into the tree it was started from.
		class LogSandbox : public ::testing::Environment
		{
		public:
			void SetUp() override
			{
				m_temp = std::make_unique<test::TempDir>();
				fs::create_directories(*m_temp / "bin");
				const fs::path previous = fs::current_path();
				fs::current_path(*m_temp / "bin");
				BaseModuleLog::InitGuard();
				fs::current_path(previous);
			}

		private:
			std::unique_ptr<test::TempDir> m_temp;
		};

		const ::testing::Environment* const s_sandbox = ::testing::AddGlobalTestEnvironment(new LogSandbox);

		using vl::test::withCrLf;

		std::string logContent()
		{
			return narrowString(BaseModuleLog::GetLogContent());
		}

		struct Received
		{
			std::vector<std::string> lines;
			std::vector<LogType> types;
			int notifications = 0;
		};
		Received s_received;

		void onLine(LogContext, StringView module, LogType type, std::string&& line)
		{
			s_received.lines.push_back(module.ToString() + "|" + line);
			s_received.types.push_back(type);
		}
		void onNotified()
		{
			++s_received.notifications;
		}

		fs::file_time_type fileTime(std::chrono::sys_seconds time)
		{
			return std::chrono::file_clock::from_sys(time);
		}

		// Matches "[dd.mm.YYYY HH:MM:SS-mmm] " at the start of a line.
		const std::regex kStamp(R"(^\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d-\d{3}\] )");
	}

	TEST(ModuleLogTest, LinesCarryStampModuleAndLevelAndReachEveryListener)
	{
		s_received = {};
		BaseModuleLog::onMessageLogged = &onLine;
		BaseModuleLog::onLogged.Bind(&onNotified);
		struct Case
		{
			LogType type;
			const char* expectedTail;
		};
		const Case cases[] = {
			{LogType::None, " SYSTEM  plain 1\n"},
			{LogType::Info, " SYSTEM Info: plain 1\n"},
			{LogType::Warning, " SYSTEM Warning: plain 1\n"},
			{LogType::Error, " SYSTEM Error: plain 1\n"},
			{static_cast<LogType>(4), " SYSTEM Error: plain 1\n"},
			{static_cast<LogType>(255), " SYSTEM Error: plain 1\n"},
		};
		for (const Case& test : cases)
			ModuleLogBase<Log>::Log(nullptr, test.type, "plain {}", 1);
		BaseModuleLog::onMessageLogged.Clear();
		BaseModuleLog::onLogged.Unbind(&onNotified);

		ASSERT_EQ(s_received.lines.size(), std::size(cases));
		EXPECT_EQ(s_received.notifications, static_cast<int>(std::size(cases)));
		const std::string content = logContent();
		for (std::size_t i = 0; i < std::size(cases); ++i)
		{
			const std::string& received = s_received.lines[i];
			EXPECT_EQ(s_received.types[i], cases[i].type);
			ASSERT_TRUE(received.starts_with("SYSTEM|"));
			const std::string line = received.substr(7);
			EXPECT_TRUE(std::regex_search(line, kStamp)) << line;
			EXPECT_TRUE(line.ends_with(cases[i].expectedTail)) << line;
			EXPECT_NE(content.find(line), std::string::npos);
		}
	}

	TEST(ModuleLogTest, FileHoldsCrLfWhileTheCopyInMemoryKeepsLf)
	{
		Log::Info(nullptr, "line for the file");
		const std::string content = logContent();
		EXPECT_TRUE(content.starts_with("Initializing application!\n"));
		EXPECT_EQ(content.find('\r'), std::string::npos);
		const std::string file = test::readFileBytes(file::toFsPath(BaseModuleLog::GetLogPath()));
		EXPECT_EQ(file, withCrLf(content));
	}

	TEST(ModuleLogTest, SaveToFileWritesTheWholeLog)
	{
		test::TempDir temp;
		const std::u16string target = file::fromFsPath(temp / "copy.txt");
		Log::Warning(nullptr, "saved");
		BaseModuleLog::SaveToFile(target);
		EXPECT_EQ(test::readFileBytes(temp / "copy.txt"), logContent());
	}

	TEST(ModuleLogTest, SetLogPathContinuesInTheNewFolderWithEverythingSoFar)
	{
		test::TempDir temp;
		const fs::path logs = temp / "Game" / "Logs";
		fs::create_directories(logs);
		test::writeFileBytes(logs / "Output.txt", "previous run");
		const auto stampTime = fileTime(std::chrono::sys_days{std::chrono::year{2020} / 1 / 2} + std::chrono::hours{3} + std::chrono::minutes{4} +
										std::chrono::seconds{5});
		fs::last_write_time(logs / "Output.txt", stampTime);

		const std::u16string oldPath = BaseModuleLog::GetLogPath().ToString();
		BaseModuleLog::SetLogPath(file::fromFsPath(temp / "Game"));
		Log::Info(nullptr, "after the switch");

		EXPECT_EQ(BaseModuleLog::GetLogPath(), file::fromFsPath(logs / "Output.txt"));
		EXPECT_EQ(test::readFileBytes(logs / "Output_02_01_2020-03_04_05.txt"), "previous run");
		const std::string moved = test::readFileBytes(logs / "Output.txt");
		EXPECT_EQ(moved, withCrLf(logContent()));
		EXPECT_NE(moved.find(format("SYSTEM Info: Switching log-path to '{}' - file will continue there.\r\n", file::getAbsolutePath(file::fromFsPath(logs)))),
				  std::string::npos)
			<< moved;
		// The old file got the switching line, not the later ones.
		const std::string old = test::readFileBytes(file::toFsPath(oldPath));
		EXPECT_NE(old.find("Switching log-path"), std::string::npos);
		EXPECT_EQ(old.find("after the switch"), std::string::npos);
	}

	TEST(ModuleLogTest, FailedCopyKeepsTheLogWhereItWas)
	{
		test::TempDir temp;
		const std::u16string before = BaseModuleLog::GetLogPath().ToString();
		// Output.txt as a folder: the copy onto it fails.
		fs::create_directories(temp / "Logs" / "Output.txt" / "x");
		fs::create_directories(temp / "Logs" / "Output_01_01_1970-00_00_00.txt");
		EXPECT_THROW(BaseModuleLog::SetLogPath(file::fromFsPath(temp.Path())), file::FileException);
		EXPECT_EQ(BaseModuleLog::GetLogPath(), before);
	}

	TEST(ModuleLogTest, HiddenLogContextIsNoRuntimeContext)
	{
		EXPECT_FALSE(hideLogInEditor());
		EXPECT_FALSE(isHideLogContext(makeShared<OpenOutputLogContext>()));
		EXPECT_FALSE(isHideLogContext(nullptr));
	}

	TEST(ModuleLogProcessTest, NewStartMovesThePreviousLogAsideByItsOwnTime)
	{
		test::TempDir temp;
		const fs::path bin = temp / "Game" / "bin";
		const fs::path logs = temp / "Game" / "Logs";
		fs::create_directories(bin);
		fs::create_directories(logs);
		test::writeFileBytes(logs / "Output.txt", "first run");
		fs::last_write_time(logs / "Output.txt", fileTime(std::chrono::sys_days{std::chrono::year{2021} / 3 / 4}));

		const std::string child = test::helperProgram("vl_test_engine_system_child");
		ASSERT_EQ(test::runChild({child, "log"}, bin, {"TZ=UTC"}).exitCode, 0);
		EXPECT_EQ(test::readFileBytes(logs / "Output_04_03_2021-00_00_00.txt"), "first run");
		const std::string second = test::readFileBytes(logs / "Output.txt");
		const std::regex expected(R"(^Initializing application!\r\n)"
								  R"(\[[^\]]+\] SYSTEM  plain 1\r\n)"
								  R"(\[[^\]]+\] SYSTEM Info: info 2\r\n)"
								  R"(\[[^\]]+\] SYSTEM Warning: warning\r\n)"
								  R"(\[[^\]]+\] SYSTEM Error: error\r\n$)");
		EXPECT_TRUE(std::regex_match(second, expected)) << second;

		// A third start in the same second of file time: the stamped name is
		// taken, so the move fails, is reported, and the earlier log survives.
		fs::last_write_time(logs / "Output.txt", fileTime(std::chrono::sys_days{std::chrono::year{2021} / 3 / 4}));
		ASSERT_EQ(test::runChild({child, "log"}, bin, {"TZ=UTC"}).exitCode, 0);
		EXPECT_EQ(test::readFileBytes(logs / "Output_04_03_2021-00_00_00.txt"), "first run");
		const std::string third = test::readFileBytes(logs / "Output.txt");
		EXPECT_TRUE(third.starts_with("Initializing application!\r\nFailed to save old log-file: Cannot rename 'Output.txt' to "
									  "'Output_04_03_2021-00_00_00.txt': File exists\r\n"))
			<< third;
	}
}
