#pragma once
// The crash dump writer: a text report of the failing process (signal, fault
// address, registers, the symbolised stack, the memory map) written into the
// dump folder as "{folder}\{identifier}.dmp".
//
// Before a dump the filter runs (it may refuse the dump); after it the
// completion callback runs with the outcome.

#include "sdk/System/StringView.h"

#include <csignal>
#include <string>

namespace vl::sys
{
	class CrashDumpWriter
	{
	public:
		using Filter = bool (*)();
		using Completion = bool (*)(WStringView dumpPath, bool succeeded);

		CrashDumpWriter(WStringView dumpFolder, Filter filter, Completion completion);

		// Changes the folder and chooses the name of the next dump.
		void SetDumpFolder(WStringView dumpFolder);
		WStringView GetNextDumpPath() const noexcept { return m_nextDumpPath; }

		// Writes a dump of the current state; with a signal, of the fault that
		// `info` and `context` (a ucontext_t) describe. Returns the outcome of
		// the completion callback, false when the filter refused.
		bool WriteDump(int signal = 0, const siginfo_t* info = nullptr, const void* context = nullptr);

	private:
		void chooseNextDumpName();

		std::u16string m_dumpFolder;
		std::u16string m_nextDumpPath;
		Filter m_filter;
		Completion m_completion;
	};
}
