#include "sdk/System/Process.h"

#include "sdk/System/CommandLine.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/SystemFolders.h"
#include "tests/sdk/File/SdkLogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace vl::sys
{
	namespace
	{
		std::string helperPath()
		{
			return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vl_test_sdk_system_helper").string();
		}

		std::u16string helperPathWide()
		{
			return fromUtf8(helperPath());
		}

		std::string waitForFile(const std::filesystem::path& path)
		{
			for (int attempt = 0; attempt < 500 && !std::filesystem::exists(path); ++attempt)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			return test::readFileBytes(path);
		}

		int countZombieChildren()
		{
			int zombies = 0;
			const std::string self = std::to_string(::getpid());
			for (const auto& entry : std::filesystem::directory_iterator("/proc"))
			{
				const std::string name = entry.path().filename().string();
				if (name.find_first_not_of("0123456789") != std::string::npos)
					continue;
				std::string stat;
				try
				{
					stat = test::readFileBytes(entry.path() / "stat");
				}
				catch (const std::exception&)
				{
					continue;
				}
				// pid (comm) state ppid ...
				const std::size_t close = stat.rfind(')');
				if (close == std::string::npos || close + 4 > stat.size())
					continue;
				const char state = stat[close + 2];
				const std::string parent = stat.substr(close + 4, stat.find(' ', close + 4) - close - 4);
				if (state == 'Z' && parent == self)
					++zombies;
			}
			return zombies;
		}
	}

	TEST(CommandLineTest, SplitFollowsTheQuotingAndBackslashRules)
	{
		struct Case
		{
			const char16_t* text;
			std::vector<std::u16string> expected;
		};
		const Case cases[] = {
			{u"", {}},
			{u"  a \t b  ", {u"a", u"b"}},
			{u" \"C:\\Crash Logs\\1\" \"My Game\" 42", {u"C:\\Crash Logs\\1", u"My Game", u"42"}},
			{u"\"\"", {u""}},
			{u"a\\\\b c\\", {u"a\\\\b", u"c\\"}},
			{u"\\\"x\\\"", {u"\"x\""}},
			{u"\"a\\\\\" b", {u"a\\", u"b"}},
			{u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
			{u"ab\"c d\"e", {u"abc de"}},
		};
		for (const Case& test : cases)
			EXPECT_EQ(splitCommandLine(test.text), test.expected) << toUtf8(test.text);
	}

	TEST(CommandLineTest, ArgumentsComeFromTheEntryPointWithAByteCount)
	{
		const char* argv[] = {"/opt/game/Corvalane Player", "FROM_SOLUTION", "\xc3\xa4"};
		setCommandLineArguments(3, argv);
		const CommandLineArguments arguments = getCommandLineArguments();
		ASSERT_EQ(arguments.Size(), 3);
		EXPECT_EQ(arguments[0], u"/opt/game/Corvalane Player");
		EXPECT_EQ(arguments[2], u"\u00e4");

		std::vector<const char*> many(257, "x");
		setCommandLineArguments(257, many.data());
		EXPECT_EQ(getCommandLineArguments().Size(), 1);
		setCommandLineArguments(0, nullptr);
	}

	TEST(ProcessTest, SysCallDeliversOutputWithoutCarriageReturns)
	{
		std::string output;
		int calls = 0;
		const bool succeeded = sysCall(format("\"{}\" print-lines", helperPath()),
									   [&](StringView chunk)
									   {
										   ++calls;
										   output.append(chunk.Data(), chunk.Size());
									   });
		EXPECT_TRUE(succeeded);
		EXPECT_GE(calls, 1);
		EXPECT_EQ(output, "first\nsecond\nproblem\n");
	}

	TEST(ProcessTest, SysCallReportsTheExitCode)
	{
		EXPECT_TRUE(sysCall(format("{} exit 0", helperPath())));
		std::string output;
		EXPECT_FALSE(sysCall(format("{} exit 1", helperPath()), [&](StringView chunk) { output.append(chunk.Data(), chunk.Size()); }));
	}

	TEST(ProcessTest, MissingProgramIsReportedNotThrown)
	{
		test::SdkLogCapture capture;
		bool called = false;
		EXPECT_FALSE(sysCall("vl-no-such-program --flag", [&](StringView) { called = true; }));
		EXPECT_FALSE(called);
		ASSERT_EQ(capture.Lines().size(), 1u);
		EXPECT_TRUE(capture.Lines()[0].isError);
		EXPECT_EQ(capture.Lines()[0].text, "Failed to perform sysCall 'vl-no-such-program --flag': No such file or directory");

		EXPECT_FALSE(runProcess(u"/nonexistent/Corvalane Crash Reporter", u" \"a b\" c", u"", false));
		ASSERT_EQ(capture.Lines().size(), 2u);
		EXPECT_EQ(capture.Lines()[1].text,
				  "Failed to create process '/nonexistent/Corvalane Crash Reporter' with command-line ' \"a b\" \"c\"'. Error: No such file "
				  "or directory");
	}

	TEST(ProcessTest, RunProcessPassesArgumentsWholeAndUsesTheWorkingFolder)
	{
		test::TempDir temp;
		std::filesystem::create_directory(temp / "work");
		const std::string record = (temp / "record.txt").string();
		// A long argument with quotes, blanks and a shell's special characters
		// arrives as one argument, unchanged.
		const std::u16string awkward = u"Game \"X\"; $(rm -rf /) " + std::u16string(600, u'a');
		ASSERT_TRUE(runProcess(helperPathWide(), {u"record", fromUtf8(record), awkward, u""}, fromUtf8((temp / "work").string()), false));
		EXPECT_EQ(waitForFile(record), (temp / "work").string() + "\n" + helperPath() + "\n" + toUtf8(awkward) + "\n\n");
	}

	TEST(ProcessTest, RunProcessWithoutFolderKeepsTheCallersAndLeavesNoZombie)
	{
		test::TempDir temp;
		const std::string record = (temp / "record.txt").string();
		const std::u16string commandLine = format(u" record \"{}\" \"two words\"", fromUtf8(record));
		ASSERT_TRUE(runProcess(helperPathWide(), commandLine, u"", false));
		const std::string expected = std::filesystem::current_path().string() + "\n" + helperPath() + "\ntwo words\n";
		EXPECT_EQ(waitForFile(record), expected);
		// Once the program has ended, nothing of it may remain as a child of
		// ours: a child nobody reaps would now be a zombie.
		bool ended = false;
		for (int attempt = 0; attempt < 1000 && !(ended = !test::isProcessRunningWith(record)); ++attempt)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		ASSERT_TRUE(ended) << "the helper did not end";
		EXPECT_EQ(countZombieChildren(), 0);
	}

	TEST(ProcessTest, ShellOpenHandsThePathToXdgOpen)
	{
		test::TempDir temp;
		const std::filesystem::path opener = temp / "xdg-open";
		const std::filesystem::path record = temp / "opened.txt";
		test::writeFileBytes(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\n");
		std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
		const std::string previousPath = std::getenv("PATH");
		::setenv("PATH", temp.Path().c_str(), 1);
		const bool opened = shellOpen(u"docs\\Read Me.txt");
		::setenv("PATH", "/nonexistent", 1);
		const bool missing = shellOpen(u"x");
		::setenv("PATH", previousPath.c_str(), 1);
		EXPECT_TRUE(opened);
		EXPECT_EQ(test::readFileBytes(record), "docs/Read Me.txt\n");
		EXPECT_FALSE(missing);
	}

	TEST(ProcessTest, LoadedModulesStartWithTheProgram)
	{
		std::vector<std::u16string> modules;
		for (const WStringView module : iterateLoadedModules())
			modules.push_back(module.ToString());
		ASSERT_GT(modules.size(), 2u);
		EXPECT_EQ(modules[0], getExecutablePath());
		bool hasLibc = false;
		for (const std::u16string& module : modules)
			hasLibc = hasLibc || module.find(u"libc.so") != std::u16string::npos;
		EXPECT_TRUE(hasLibc);
	}

	TEST(ProcessTest, ParseIntReadsALeadingNumber)
	{
		EXPECT_EQ(parseInt(u"-12ab"), -12);
		EXPECT_EQ(parseInt(u"a12"), 0);
		EXPECT_EQ(parseInt(u""), 0);
		EXPECT_EQ(parseInt(u"404 Not Found"), 404);
	}

	TEST(ProcessTest, ComGuardsShareOneCount)
	{
		const std::int32_t before = ComGuard::GetUseCount();
		{
			ComGuard outer;
			{
				ComGuard inner;
				EXPECT_EQ(ComGuard::GetUseCount(), before + 2);
			}
			EXPECT_EQ(ComGuard::GetUseCount(), before + 1);
			ComGuard moved(std::move(outer));
			EXPECT_EQ(ComGuard::GetUseCount(), before + 1);
			ComGuard target;
			target = std::move(moved);
			EXPECT_EQ(ComGuard::GetUseCount(), before + 1);
		}
		EXPECT_EQ(ComGuard::GetUseCount(), before);
	}
}
