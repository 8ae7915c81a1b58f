#pragma once
// Fatal signals: one handler for the crash signals, run on an alternate
// signal stack so that a stack overflow still reaches it, and the text report
// that stands in for a memory dump.

#include <csignal>
#include <cstdint>

namespace vl::platform
{
	// `info` is the signal's siginfo_t, `context` its ucontext_t.
	using CrashSignalHandler = void (*)(int signal, siginfo_t* info, void* context);

	// Installs the handler for each listed signal. While the handler runs the
	// other crash signals are blocked; a fault inside it ends the process with
	// the default action. Returns false when a signal could not be set.
	bool installCrashSignalHandler(const int* signals, int count, CrashSignalHandler handler);

	// Gives the calling thread its alternate signal stack (once per thread).
	bool ensureAlternateSignalStack();

	// Runs `body` inside a crash signal handler so that a fault in it (a
	// stack walk through generated code, a jump to address 0, broken frames)
	// ends only `body`: answers false when it faulted, true when it
	// completed. The handler then goes on with its other work.
	bool runGuardedInCrashHandler(void (*body)(void* data), void* data) noexcept;

	// "SIGSEGV" and so on for the crash signals; "" for every other number.
	const char* getCrashSignalName(int signal) noexcept;

	struct CrashReport
	{
		// 0 for a report on request (no signal).
		int signal = 0;
		const siginfo_t* info = nullptr;
		const void* context = nullptr;
		// The symbolised stack, one frame a line.
		const char* stackText = "";
		std::size_t stackSize = 0;
	};

	// Writes the report (signal, fault address, registers, stack, memory map)
	// to a new file at `path`. Uses only system calls and stack buffers.
	bool writeCrashReport(const char* path, const CrashReport& report);
}
