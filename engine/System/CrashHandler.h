#pragma once
// Crash handling. After `VLStackTrace::Init` a fatal signal (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) or an uncaught exception leaves a crash folder
// "{parent of the binary folder}\CrashLogs\{time}" holding a copy of the log
// ("Output.txt") and a dump report ("{identifier}.dmp"), writes the failure
// and the call stack into the log, starts the crash reporter
// "{binary folder}\CrashReporter\Corvalane Crash Reporter" with the crash
// folder, the application name and the process id as its three arguments,
// and lets the registered crash handlers save their state.

#include "engine/Core/Delegate.h"
#include "sdk/System/StringView.h"

#include <exception>
#include <string>
#include <vector>

namespace vl::sys
{
	class VLStackTrace
	{
	public:
		using CrashAction = core::Action<WStringView>;

		// Installs the handlers; once, at engine start, on the main thread.
		static void Init();

		// Recomputes the crash folder, the log copy path and the reporter's
		// path and arguments; the dump writer moves to the new folder.
		static void SetBinaryPath(WStringView binaryFolder, WStringView applicationName);

		// Logs the stack (from the signal context when given, else from here),
		// starts the reporter and writes a dump.
		static void PrintCallstack(const void* context = nullptr);

		// Calls every registered crash handler with the crash folder.
		static void OnCrash(WStringView crashFolder);
		static void RegisterCustomCrashHandler(CrashAction action);

		static WStringView GetCrashFolder() noexcept;
		static WStringView GetLogCopyPath() noexcept;
		static WStringView GetReporterPath() noexcept;
		static const std::vector<std::u16string>& GetReporterArguments() noexcept;
	};

	// For exceptions that escape the program's main: logs the exception and
	// saves the log into the crash folder. No stack walk, no reporter, no dump.
	void customCrashHandler(const std::exception& exception);
}
