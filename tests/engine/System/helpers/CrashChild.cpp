// A program that the engine system tests start as a child process.
//
//     log                          writes one line of each level
//     set-log-path FOLDER          writes a line, moves the log to FOLDER\Logs, writes another
//     crash KIND BIN_FOLDER NAME   sets up crash handling for BIN_FOLDER and
//                                  fails: KIND is null-write, abort, throw or
//                                  in-library (a null write in a callback of
//                                  the C library's qsort); with KIND
//                                  print-callstack it asks for a report
//                                  instead and ends normally
//     traces-at-start              sets up crash handling and at once logs
//                                  two stack traces, taken on two threads
//                                  while the set-up reads symbols

#include "engine/System/CrashHandler.h"
#include "engine/System/Log.h"
#include "engine/System/StackTrace.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/CommandLine.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
	// The write must reach the hardware, not a sanitizer's null check.
	[[gnu::noinline, gnu::no_sanitize("undefined", "address")]] void crashByNullWrite(volatile int* target)
	{
		*target = 42;
	}

	[[gnu::noinline]] void crashByAbort()
	{
		std::abort();
	}

	[[gnu::noinline]] void crashByThrow()
	{
		throw std::runtime_error("boom");
	}

	volatile int* s_nowhere = nullptr;

	// A plain function pointer: the C library calls it from its own frames.
	[[gnu::noinline, gnu::no_sanitize("undefined", "address")]] int crashInComparator(const void*, const void*)
	{
		*s_nowhere = 42;
		return 0;
	}

	[[gnu::noinline]] void crashInLibrary()
	{
		int values[4] = {4, 3, 2, 1};
		std::qsort(values, 4, sizeof(int), &crashInComparator);
	}

	[[gnu::noinline]] std::string traceFromStart()
	{
		std::string text = vl::sys::getStackTrace(0).text;
		asm volatile("" ::: "memory");
		return text;
	}
}

int main(int argc, char** argv)
{
	using namespace vl::sys;
	setCommandLineArguments(argc, argv);
	if (argc < 2)
		return 2;
	const std::string mode = argv[1];
	if (mode == "log")
	{
		ModuleLogBase<Log>::Log(nullptr, LogType::None, "plain {}", 1);
		Log::Info(nullptr, "info {}", 2);
		Log::Warning(nullptr, "warning");
		Log::Error(nullptr, "error");
		return 0;
	}
	if (mode == "set-log-path" && argc == 3)
	{
		Log::Info(nullptr, "before the move");
		BaseModuleLog::SetLogPath(vl::file::fromSystemPath(argv[2]));
		Log::Info(nullptr, "after the move");
		return 0;
	}
	if (mode == "crash" && argc == 5)
	{
		VLStackTrace::Init();
		VLStackTrace::SetBinaryPath(vl::file::fromSystemPath(argv[3]), vl::file::fromSystemPath(argv[4]));
		Log::Info(nullptr, "about to fail");
		const std::string kind = argv[2];
		if (kind == "null-write")
			crashByNullWrite(nullptr);
		else if (kind == "abort")
			crashByAbort();
		else if (kind == "throw")
			crashByThrow();
		else if (kind == "in-library")
			crashInLibrary();
		else if (kind == "print-callstack")
		{
			VLStackTrace::PrintCallstack();
			return 0;
		}
		return 3;
	}
	if (mode == "traces-at-start")
	{
		VLStackTrace::Init();
		std::string second;
		std::thread other([&second] { second = traceFromStart(); });
		const std::string first = traceFromStart();
		other.join();
		Log::Info(nullptr, "first {}", first);
		Log::Info(nullptr, "second {}", second);
		return 0;
	}
	return 2;
}
