#include "engine/System/CrashDump.h"

#include "engine/System/StackTrace.h"
#include "platform/crash/CrashSignals.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/Format.h"

#include <cstdio>
#include <random>

namespace vl::sys
{
	namespace
	{
		// One line per frame: address, name, and the source place or a description.
		bool appendFrame(std::string& stack, const StackEntry& entry)
		{
			char address[24];
			std::snprintf(address, sizeof(address), "\n0x%016llx ", static_cast<unsigned long long>(entry.address));
			stack += address;
			stack.append(entry.name.Data(), entry.name.Size());
			if (!entry.file.IsEmpty())
				formatAppend(stack, " ({}:{})", entry.file, entry.line);
			else if (!entry.description.empty())
				formatAppend(stack, " ({})", entry.description);
			return true;
		}
	}

	CrashDumpWriter::CrashDumpWriter(WStringView dumpFolder, Filter filter, Completion completion)
		: m_filter(filter), m_completion(completion)
	{
		SetDumpFolder(dumpFolder);
	}

	void CrashDumpWriter::SetDumpFolder(WStringView dumpFolder)
	{
		m_dumpFolder = dumpFolder.ToString();
		chooseNextDumpName();
	}

	void CrashDumpWriter::chooseNextDumpName()
	{
		// A random identifier in the usual 8-4-4-4-12 form; chosen ahead so
		// that a crash needs no entropy source.
		std::random_device source;
		std::uint32_t words[4];
		for (std::uint32_t& word : words)
			word = source();
		char identifier[40];
		std::snprintf(identifier, sizeof(identifier), "%08x-%04x-%04x-%04x-%04x%08x", words[0], words[1] >> 16, words[1] & 0xFFFF,
					  words[2] >> 16, words[2] & 0xFFFF, words[3]);
		m_nextDumpPath = format(u"{}\\{}.dmp", m_dumpFolder, StringView(identifier));
	}

	bool CrashDumpWriter::WriteDump(int signal, const siginfo_t* info, const void* context)
	{
		if (m_filter && !m_filter())
			return false;
		std::string stack;
		stack.reserve(4096);
		const auto collect = [&stack](const StackEntry& entry) { return appendFrame(stack, entry); };
		if (!info)
			enumStack(collect, context ? 0 : 1, context);
		else
		{
			// In a signal handler: a walk that faults itself (nothing to follow
			// from the fault) must not keep the report from being written.
			struct Walk
			{
				std::string* stack;
				const void* context;
			} walk{&stack, context};
			const auto run = [](void* data)
			{
				const Walk& fault = *static_cast<const Walk*>(data);
				enumStack([&fault](const StackEntry& entry) { return appendFrame(*fault.stack, entry); }, 0, fault.context);
			};
			if (!platform::runGuardedInCrashHandler(run, &walk))
				stack += "\n(the stack could not be walked from the fault)";
		}

		platform::CrashReport report;
		report.signal = signal;
		report.info = info;
		report.context = context;
		report.stackText = stack.data();
		report.stackSize = stack.size();
		const std::u16string dumpPath = m_nextDumpPath;
		const bool written = platform::writeCrashReport(file::toSystemPath(dumpPath).c_str(), report);
		chooseNextDumpName();
		return m_completion ? m_completion(dumpPath, written) : written;
	}
}
