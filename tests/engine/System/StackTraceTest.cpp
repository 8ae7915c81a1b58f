#include "engine/System/StackTrace.h"

#include "tests/engine/System/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vl::sys
{
	namespace
	{
		[[gnu::noinline]] Stacktrace traceFromNamedFunction()
		{
			Stacktrace trace = getStackTrace(0);
			asm volatile("" ::: "memory");
			return trace;
		}

		[[gnu::noinline]] SharedPtr<StacktraceLogContext> contextFromNamedFunction()
		{
			SharedPtr<StacktraceLogContext> context = makeShared<StacktraceLogContext>(0u);
			asm volatile("" ::: "memory");
			return context;
		}

		// Made without makeShared.
		[[gnu::noinline]] std::string traceOfContextMadeInPlace()
		{
			const StacktraceLogContext context(0u);
			asm volatile("" ::: "memory");
			return context.GetStacktrace().text;
		}

		std::vector<std::string> collectNames(std::uint32_t skip)
		{
			std::vector<std::string> names;
			enumStack(
				[&](const StackEntry& entry)
				{
					names.push_back(entry.name.ToString());
					return true;
				},
				skip);
			return names;
		}

		std::string firstLine(const std::string& text, std::size_t lineIndex)
		{
			std::size_t start = 0;
			for (std::size_t i = 0; i < lineIndex; ++i)
				start = text.find('\n', start) + 1;
			return text.substr(start, text.find('\n', start) - start);
		}
	}

	TEST(StackTraceTest, TraceStartsAtTheCallerWithFunctionFileAndLine)
	{
		const Stacktrace trace = traceFromNamedFunction();
		EXPECT_EQ(firstLine(trace.text, 0), "Callstack:");
		const std::string frame = firstLine(trace.text, 1);
		EXPECT_NE(frame.find("traceFromNamedFunction"), std::string::npos) << trace.text;
		EXPECT_NE(frame.find("StackTraceTest.cpp: "), std::string::npos) << trace.text;
		EXPECT_NE(trace.file.find("StackTraceTest.cpp"), std::string::npos);
		EXPECT_GT(trace.line, 0u);
		// The test body called the function, so it is the next frame.
		EXPECT_NE(firstLine(trace.text, 2).find("TraceStartsAtTheCallerWithFunctionFileAndLine"), std::string::npos) << trace.text;
	}

	TEST(StackTraceTest, CallbackReturningFalseEndsTheWalkAndTheNextWalkIsWhole)
	{
		int calls = 0;
		enumStack(
			[&](const StackEntry&)
			{
				++calls;
				return false;
			},
			0);
		EXPECT_EQ(calls, 1);
		EXPECT_GT(collectNames(0).size(), 3u);
	}

	TEST(StackTraceTest, SkipCountsFramesFromEnumStackAndPastTheEndGivesNothing)
	{
		const std::vector<std::string> all = collectNames(0);
		ASSERT_GT(all.size(), 2u);
		EXPECT_NE(all[0].find("enumStack"), std::string::npos);
		const std::vector<std::string> skipped = collectNames(1);
		EXPECT_EQ(skipped.front(), all[1]);
		EXPECT_TRUE(collectNames(100000).empty());
	}

	TEST(StackTraceTest, FramesWithoutSourceUseTheResolverOrUnknown)
	{
		// The C library's start-up frames have no line information.
		const std::string plain = getStackTrace(0).text;
		EXPECT_NE(plain.find("\n<UNKNOWN>"), std::string::npos) << plain;

		impl::setStackEntryResolver([](void*, std::uint64_t, StackEntry& entry) { entry.description = "generated code"; }, nullptr);
		const std::string resolved = getStackTrace(0).text;
		impl::setStackEntryResolver(nullptr, nullptr);
		EXPECT_EQ(resolved.find("<UNKNOWN>"), std::string::npos) << resolved;
		EXPECT_NE(resolved.find("\ngenerated code"), std::string::npos) << resolved;
	}

	namespace
	{
		std::string s_traceInComparator;

		// Called by the C library's qsort: the frames between it and the
		// sorting function are the library's own.
		[[gnu::noinline]] int compareTakingTrace(const void* a, const void* b)
		{
			if (s_traceInComparator.empty())
				s_traceInComparator = getStackTrace(0).text;
			return *static_cast<const int*>(a) - *static_cast<const int*>(b);
		}

		[[gnu::noinline]] void sortTakingTrace()
		{
			int values[4] = {4, 3, 2, 1};
			std::qsort(values, 4, sizeof(int), &compareTakingTrace);
			asm volatile("" ::: "memory");
		}
	}

	TEST(StackTraceTest, FramesInsideASystemLibraryAreNamedWithTheirSource)
	{
		s_traceInComparator.clear();
		sortTakingTrace();
		const std::string& text = s_traceInComparator;
		EXPECT_NE(firstLine(text, 1).find("compareTakingTrace"), std::string::npos) << text;
		// The C library's sort (or the sanitizer's stand-in for it), named
		// with its source file from the library's debug information.
		EXPECT_NE(text.find("qsort_r ("), std::string::npos) << text;
		EXPECT_NE(text.find("sortTakingTrace"), std::string::npos) << text;
	}

	namespace
	{
		// The addresses of the described frames of a walk from this function.
		[[gnu::noinline]] std::vector<std::uint64_t> describedFrames(bool generatedOnly)
		{
			std::vector<std::uint64_t> addresses;
			const auto collect = [&](const StackEntry& entry)
			{
				if (!entry.description.empty())
					addresses.push_back(entry.address);
				return true;
			};
			if (generatedOnly)
				enumGeneratedStack(collect, 0);
			else
				enumStack(collect, 0);
			asm volatile("" ::: "memory");
			return addresses;
		}
	}

	TEST(StackTraceTest, GeneratedStackHandsOnTheFramesEnumStackDescribes)
	{
		// Without a resolver nothing is described.
		EXPECT_TRUE(describedFrames(true).empty());
		// A resolver that describes every address: both walks describe the
		// frames without source file (the C library's start, the test
		// framework's code without line information), and only those.
		impl::setStackEntryResolver([](void*, std::uint64_t, StackEntry& entry) { entry.description = "generated code"; }, nullptr);
		const std::vector<std::uint64_t> full = describedFrames(false);
		const std::vector<std::uint64_t> generated = describedFrames(true);
		impl::setStackEntryResolver(nullptr, nullptr);
		EXPECT_FALSE(full.empty());
		EXPECT_EQ(generated, full);
	}

	TEST(StackTraceTest, AppendStackEntryWritesEachForm)
	{
		struct Case
		{
			const char* file;
			const char* description;
			const char* expected;
		};
		const Case cases[] = {
			{"src/A.cpp", "", "\nrun (src/A.cpp: 42)"},
			{"", "script Foo, line 3", "\nscript Foo, line 3"},
			{"", "", "\n<UNKNOWN>"},
		};
		for (const Case& test : cases)
		{
			StackEntry entry;
			entry.name = "run";
			entry.file = test.file;
			entry.line = 42;
			entry.description = test.description;
			std::string narrow = "x";
			appendStackEntry(narrow, entry);
			EXPECT_EQ(narrow, std::string("x") + test.expected);
			std::u16string wide = u"x";
			appendStackEntry(wide, entry);
			EXPECT_EQ(wide, u"x" + std::u16string(test.expected, test.expected + std::char_traits<char>::length(test.expected)));
		}
	}

	TEST(StackTraceTest, LogContextCapturesTheConstructingCode)
	{
		const SharedPtr<StacktraceLogContext> context = contextFromNamedFunction();
		const std::string& text = context->GetStacktrace().text;
		EXPECT_NE(firstLine(text, 1).find("contextFromNamedFunction"), std::string::npos) << text;
		EXPECT_EQ(context->GetAdditionalInformation(), StringView(text));
		EXPECT_EQ(context->GetDynamicType(), StacktraceLogContext::GetStaticType());

		const std::string inPlace = traceOfContextMadeInPlace();
		EXPECT_NE(firstLine(inPlace, 1).find("traceOfContextMadeInPlace"), std::string::npos) << inPlace;
		EXPECT_NE(firstLine(inPlace, 2).find("LogContextCapturesTheConstructingCode"), std::string::npos) << inPlace;
	}

	namespace
	{
		sigjmp_buf s_faultReturn;
		std::vector<std::string> s_faultFrames;

		void onFault(int, siginfo_t*, void* context)
		{
			enumStack(
				[](const StackEntry& entry)
				{
					s_faultFrames.push_back(entry.name.ToString());
					return s_faultFrames.size() < 3;
				},
				0, context);
			siglongjmp(s_faultReturn, 1);
		}

		// The write must reach the hardware, not a sanitizer's null check.
		[[gnu::noinline, gnu::no_sanitize("undefined", "address")]] void faultingFunction(volatile int* target)
		{
			*target = 1;
		}
	}

	TEST(StackTraceTest, WalkFromSignalContextStartsAtTheFaultingFrame)
	{
		struct sigaction action{};
		struct sigaction previous{};
		action.sa_sigaction = &onFault;
		action.sa_flags = SA_SIGINFO;
		sigemptyset(&action.sa_mask);
		ASSERT_EQ(sigaction(SIGSEGV, &action, &previous), 0);
		s_faultFrames.clear();
		if (sigsetjmp(s_faultReturn, 1) == 0)
			faultingFunction(nullptr);
		sigaction(SIGSEGV, &previous, nullptr);
		ASSERT_FALSE(s_faultFrames.empty());
		EXPECT_NE(s_faultFrames[0].find("faultingFunction"), std::string::npos) << s_faultFrames[0];
		ASSERT_GT(s_faultFrames.size(), 1u);
		EXPECT_NE(s_faultFrames[1].find("WalkFromSignalContextStartsAtTheFaultingFrame"), std::string::npos) << s_faultFrames[1];
	}

	// A process whose crash handling was just set up reads its own modules'
	// symbols on a thread of its own; traces taken at once, on two threads,
	// wait for what they need and come out whole.
	TEST(StackTraceStartTest, TracesTakenWhileSymbolsAreReadAreComplete)
	{
		namespace fs = std::filesystem;
		test::TempDir temp;
		const fs::path bin = temp / "Game" / "bin";
		fs::create_directories(bin);
		ASSERT_EQ(test::runChild({test::helperProgram("vl_test_engine_system_child"), "traces-at-start"}, bin, {"TZ=UTC"}).exitCode, 0);
		const std::string log = test::readFileBytes(temp / "Game" / "Logs" / "Output.txt");
		for (const char* which : {"first", "second"})
		{
			const std::size_t start = log.find(std::string("SYSTEM Info: ") + which + " Callstack:");
			ASSERT_NE(start, std::string::npos) << log;
			const std::string trace = log.substr(start, log.find("Info:", start + 20) - start);
			EXPECT_NE(trace.find("traceFromStart (") , std::string::npos) << trace;
			EXPECT_NE(trace.find("CrashChild.cpp: "), std::string::npos) << trace;
			EXPECT_NE(trace.find(" (../sysdeps/"), std::string::npos) << trace;
		}
	}
}
