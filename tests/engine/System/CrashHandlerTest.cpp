#include "engine/System/CrashHandler.h"

#include "engine/System/ModuleLog.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/System/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace vl::sys
{
	namespace
	{
		namespace fs = std::filesystem;

		struct CrashCase
		{
			const char* kind;
			int signal;
			const char* signalLine;
			const char* crashingFunction;
			// A frame of a system library the stack passes through (the C
			// library's sort, or the sanitizer's stand-in for it), named with
			// its source file; empty for a stack of our own code alone.
			const char* libraryFrame = "";
		};

		std::string waitForFile(const fs::path& path)
		{
			for (int attempt = 0; attempt < 1000 && !fs::exists(path); ++attempt)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			return fs::exists(path) ? test::readFileBytes(path) : std::string();
		}

		bool contains(const std::string& text, const std::string& part)
		{
			return text.find(part) != std::string::npos;
		}

		class CrashHandlerTest : public ::testing::TestWithParam<CrashCase>
		{
		};
	}

	TEST_P(CrashHandlerTest, CrashLeavesLogCopyDumpReportAndStartsTheReporter)
	{
		const CrashCase& crash = GetParam();
		test::TempDir temp;
		const fs::path bin = temp / "Game" / "bin";
		fs::create_directories(bin / "CrashReporter");
		fs::create_symlink(test::helperProgram("vl_test_crash_reporter"), bin / "CrashReporter" / "Corvalane Crash Reporter");
		const fs::path reporterOut = temp / "reporter.txt";

		// AddressSanitizer puts its own handlers on SIGSEGV (and, when asked,
		// the other fatal signals) at start-up; the child turns them off so that
		// the engine's handler is the one under test, as in a normal build.
		const test::ChildResult result = test::runChild(
			{test::helperProgram("vl_test_engine_system_child"), "crash", crash.kind, bin.string(), "Test Game"}, bin,
			{"ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0:handle_sigbus=0:detect_leaks=0",
			 "VL_TEST_REPORTER_OUT=" + reporterOut.string(), "TZ=UTC"});
		ASSERT_GT(result.pid, 0);
		EXPECT_EQ(result.exitCode, crash.signal);

		// One crash folder under the game, named after the time of SetBinaryPath.
		std::vector<fs::path> crashFolders;
		for (const fs::directory_entry& entry : fs::directory_iterator(temp / "Game" / "CrashLogs"))
			crashFolders.push_back(entry.path());
		ASSERT_EQ(crashFolders.size(), 1u);
		const fs::path& crashFolder = crashFolders[0];

		const std::string logCopy = test::readFileBytes(crashFolder / "Output.txt");
		EXPECT_TRUE(contains(logCopy, "about to fail")) << logCopy;
		EXPECT_TRUE(contains(logCopy, crash.signalLine)) << logCopy;
		EXPECT_TRUE(contains(logCopy, "Stack trace:\n")) << logCopy;
		EXPECT_TRUE(contains(logCopy, crash.crashingFunction)) << logCopy;
		EXPECT_TRUE(contains(logCopy, "Started crash-reporter.")) << logCopy;
		if (std::string(crash.kind) == "throw")
		{
			EXPECT_TRUE(contains(logCopy, "Unhandled exception 'std::runtime_error': boom")) << logCopy;
		}

		std::string report;
		for (const fs::directory_entry& entry : fs::directory_iterator(crashFolder))
			if (entry.path().extension() == ".dmp")
				report = test::readFileBytes(entry.path());
		ASSERT_FALSE(report.empty());
		EXPECT_TRUE(contains(report, "Signal: " + std::string(crash.signalLine).substr(15, 4))) << report;
		EXPECT_TRUE(contains(report, "Fault address: 0x")) << report;
		EXPECT_TRUE(contains(report, "RIP  0x")) << report;
		EXPECT_TRUE(contains(report, "Memory map:\n")) << report;
		// The first frame of the stack is the failing function (or, for an
		// abort, the C library's code that raised the signal, then ours).
		const std::string stack = report.substr(report.find("\nStack:"), report.find("\nMemory map:") - report.find("\nStack:"));
		EXPECT_TRUE(contains(stack, crash.crashingFunction)) << stack;
		EXPECT_TRUE(contains(stack, "CrashChild.cpp:")) << stack;
		if (*crash.libraryFrame)
		{
			EXPECT_TRUE(contains(logCopy, std::string(crash.libraryFrame) + " \t(")) << logCopy;
			EXPECT_TRUE(contains(stack, std::string(crash.libraryFrame) + " (")) << stack;
		}

		EXPECT_EQ(waitForFile(reporterOut), crashFolder.string() + "\nTest Game\n" + std::to_string(result.pid) + "\n");
	}

	INSTANTIATE_TEST_SUITE_P(Kinds, CrashHandlerTest,
							 ::testing::Values(CrashCase{"null-write", SIGSEGV, "Caught signal 'SIGSEGV' (11).", "crashByNullWrite"},
											   CrashCase{"abort", SIGABRT, "Caught signal 'SIGABRT' (6).", "crashByAbort"},
											   CrashCase{"throw", SIGABRT, "Caught signal 'SIGABRT' (6).", "crashByThrow"},
											   CrashCase{"in-library", SIGSEGV, "Caught signal 'SIGSEGV' (11).", "crashInComparator", "qsort_r"}),
							 [](const ::testing::TestParamInfo<CrashCase>& info)
							 {
								 std::string name = info.param.kind;
								 name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
								 return name;
							 });

	TEST(CrashHandlerPathsTest, PrintCallstackLogsTheStackAndWritesAReportOnRequest)
	{
		test::TempDir temp;
		const fs::path bin = temp / "Game" / "bin";
		fs::create_directories(bin / "CrashReporter");
		fs::create_symlink(test::helperProgram("vl_test_crash_reporter"), bin / "CrashReporter" / "Corvalane Crash Reporter");
		const fs::path reporterOut = temp / "reporter.txt";
		const test::ChildResult result =
			test::runChild({test::helperProgram("vl_test_engine_system_child"), "crash", "print-callstack", bin.string(), "Game"}, bin,
						   {"VL_TEST_REPORTER_OUT=" + reporterOut.string()});
		ASSERT_EQ(result.exitCode, 0);
		const fs::path crashFolder = fs::directory_iterator(temp / "Game" / "CrashLogs")->path();
		EXPECT_EQ(waitForFile(reporterOut), crashFolder.string() + "\nGame\n" + std::to_string(result.pid) + "\n");
		const std::string logCopy = test::readFileBytes(crashFolder / "Output.txt");
		// The walk starts at PrintCallstack itself, then its caller.
		EXPECT_TRUE(contains(logCopy, "SYSTEM Error: Stack trace:\n\nvl::sys::VLStackTrace::PrintCallstack(void const*) \t(")) << logCopy;
		EXPECT_TRUE(contains(logCopy, "\nmain \t(")) << logCopy;
		std::string report;
		for (const fs::directory_entry& entry : fs::directory_iterator(crashFolder))
			if (entry.path().extension() == ".dmp")
				report = test::readFileBytes(entry.path());
		EXPECT_TRUE(contains(report, "Signal: none (report on request)\n")) << report;
		EXPECT_TRUE(contains(report, " main (")) << report;
	}

	TEST(CrashHandlerPathsTest, BinaryPathPlacesCrashFolderAndReporter)
	{
		VLStackTrace::SetBinaryPath(u"C:\\Games\\Game\\bin", u"My \"Game\"");
		const WStringView folder = VLStackTrace::GetCrashFolder();
		EXPECT_TRUE(folder.StartsWith(u"C:\\Games\\Game\\CrashLogs\\")) << toUtf8(folder);
		EXPECT_EQ(folder.Size(), std::u16string_view(u"C:\\Games\\Game\\CrashLogs\\").size() + 19);
		EXPECT_EQ(VLStackTrace::GetLogCopyPath(), folder.ToString() + u"\\Output.txt");
		EXPECT_EQ(VLStackTrace::GetReporterPath(), u"C:\\Games\\Game\\bin\\CrashReporter\\Corvalane Crash Reporter");
		const std::vector<std::u16string>& arguments = VLStackTrace::GetReporterArguments();
		ASSERT_EQ(arguments.size(), 3u);
		EXPECT_EQ(arguments[0], fromUtf8(file::toSystemPath(folder)));
		EXPECT_EQ(arguments[1], u"My \"Game\"");
		EXPECT_EQ(arguments[2], fromUtf8(std::to_string(::getpid())));
	}

	namespace
	{
		int s_crashCalls = 0;
		void countCrash(WStringView)
		{
			++s_crashCalls;
		}
	}

	TEST(CrashHandlerPathsTest, CustomCrashHandlerLogsCopiesTheLogAndRunsHandlersOnce)
	{
		test::TempDir temp;
		const std::string bin = (temp / "Game" / "bin").string();
		VLStackTrace::SetBinaryPath(file::fromSystemPath(bin), u"Game");
		VLStackTrace::RegisterCustomCrashHandler(&countCrash);
		VLStackTrace::RegisterCustomCrashHandler(&countCrash);
		s_crashCalls = 0;

		// The crash folder does not exist yet: the rescue makes it.
		customCrashHandler(std::runtime_error("escaped"));
		EXPECT_EQ(s_crashCalls, 1);
		const std::string copy = test::readFileBytes(file::toFsPath(VLStackTrace::GetLogCopyPath()));
		EXPECT_TRUE(contains(copy, "SYSTEM Error: Unhandled exception 'std::runtime_error': escaped\n")) << copy;
		// No reporter was started.
		EXPECT_FALSE(contains(copy, "Started crash-reporter."));

		// A copy that cannot be written (its folder would lie below a file) is
		// logged; the handlers do not run.
		test::writeFileBytes(temp / "blocker", "");
		VLStackTrace::SetBinaryPath(file::fromSystemPath((temp / "blocker" / "Game" / "bin").string()), u"Game");
		customCrashHandler(std::runtime_error("again"));
		EXPECT_EQ(s_crashCalls, 1);
		EXPECT_TRUE(contains(narrowString(BaseModuleLog::GetLogContent()), "SYSTEM Error: Failed to copy crashlog-file: "));
	}
}
