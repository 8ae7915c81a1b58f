#pragma once
// Other processes: opening a document with its program, starting programs
// without waiting, running a command to its end with its output captured,
// the modules of the own process, and the COM use count.
//
// Programs are started with an argument vector, never through a shell. A
// command line given as one text is split by `splitCommandLine`.

#include "sdk/System/FunctionRef.h"
#include "sdk/System/Generator.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vl::sys
{
	// Opens the file or address with the user's program for it (xdg-open);
	// true when the opener accepted it.
	bool shellOpen(WStringView path);

	// Starts the program and returns at once; true when it was started. The
	// child gets the arguments after its own path as argv[0], the caller's
	// environment, no open files beyond the standard three, and its own
	// process group; an empty working folder keeps the caller's. Nobody has to
	// wait for it. A failure is reported through the SDK log hook.
	// `debug` has no counterpart here: every caller passes false.
	bool runProcess(WStringView program, const std::vector<std::u16string>& arguments, WStringView workingFolder, bool debug);
	// As above, with the arguments split from one command-line text.
	bool runProcess(WStringView program, WStringView commandLine, WStringView workingFolder, bool debug);

	using SysCallOutput = FunctionRef<void(StringView)>;

	// Runs the command (program looked up in PATH) and waits for its end;
	// true when it exits with 0. With a callback, its standard output and
	// error reach the callback in chunks as they come, without carriage
	// returns; a chunk is not a line.
	bool sysCall(StringView command, SysCallOutput output = {});

	// The full path of every module mapped into the process, the program
	// first. A yielded view is valid until the next element is requested.
	Generator<WStringView> iterateLoadedModules();

	// A decimal number at the start of the text (optional "-"); 0 for none.
	std::int32_t parseInt(WStringView text) noexcept;

	// One unit of the process-wide COM use count. There is no COM here: only
	// the count is kept. Guards are taken and released on one thread.
	class ComGuard
	{
	public:
		ComGuard() noexcept;
		ComGuard(ComGuard&& other) noexcept;
		ComGuard& operator=(ComGuard&& other) noexcept;
		ComGuard(const ComGuard&) = delete;
		ComGuard& operator=(const ComGuard&) = delete;
		~ComGuard();

		static std::int32_t GetUseCount() noexcept;

	private:
		void release() noexcept;

		bool m_holdsUnit = false;
	};
}
