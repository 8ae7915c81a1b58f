#include "engine/System/CrashHandler.h"

#include "engine/Core/Signal.h"
#include "engine/System/CrashDump.h"
#include "engine/System/Log.h"
#include "engine/System/StackTrace.h"
#include "platform/crash/CrashSignals.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Process.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/SystemFolders.h"
#include "sdk/System/Time.h"

#include <cxxabi.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <typeinfo>

namespace vl::sys
{
	namespace
	{
		struct CrashState
		{
			std::u16string crashFolder;
			std::u16string logCopyPath;
			std::u16string reporterPath;
			std::vector<std::u16string> reporterArguments;
			Pointer<CrashDumpWriter> dumpWriter;
			core::Signal<WStringView> onCrash;
		};

		CrashState& state()
		{
			static CrashState crashState;
			return crashState;
		}

		constexpr int kCrashSignals[] = {SIGABRT, SIGSEGV, SIGILL, SIGFPE, SIGBUS};

		// A second fault while a crash is handled ends the process at once.
		std::atomic<bool> s_handlingCrash{false};

		std::string demangledTypeName(const std::type_info& type)
		{
			int status = 0;
			char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
			std::string result = name ? name : type.name();
			std::free(name);
			return result;
		}

		// Its own frame, which a walk from the current point skips, exists at
		// every optimisation level.
		[[gnu::noinline]] void logStack(const void* context)
		{
			std::string text;
			text.reserve(2048);
			enumStack(
				[&](const StackEntry& entry)
				{
					if (!entry.file.IsEmpty())
						formatAppend(text, "\n{} \t({}:{})", entry.name, entry.file, entry.line);
					else if (!entry.description.empty())
						formatAppend(text, "\n{}", entry.description);
					return true;
				},
				// From the current point: enumStack's and logStack's frames.
				context ? 0 : 2, context);
			Log::Error(nullptr, "Stack trace:\n{}", text);
		}

		// The stack of a fault, logged; a walk that faults itself (the fault
		// left no frames to follow: a jump to address 0, generated code with
		// broken frames) is logged as such and the crash handling goes on.
		void logStackOfFault(const void* context)
		{
			const auto walk = [](void* faultContext) { logStack(faultContext); };
			if (!platform::runGuardedInCrashHandler(walk, const_cast<void*>(context)))
				Log::Error(nullptr, "Stack trace: the stack could not be walked from the fault.");
		}

		void startReporter()
		{
			CrashState& crash = state();
			runProcess(crash.reporterPath, crash.reporterArguments, {}, false);
			Log::Info(nullptr, "Started crash-reporter.");
		}

		bool ensureCrashFolder();

		// Saves the in-memory log beside the dump, then runs the crash handlers.
		// The folder is made here too: an exception that ends the program
		// writes no dump, so nothing else would have made it.
		void rescueLog()
		{
			CrashState& crash = state();
			ensureCrashFolder();
			try
			{
				BaseModuleLog::SaveToFile(crash.logCopyPath);
				VLStackTrace::OnCrash(crash.crashFolder);
			}
			catch (const std::exception& error)
			{
				Log::Error(nullptr, "Failed to copy crashlog-file: {}", error.what());
			}
		}

		bool ensureCrashFolder()
		{
			try
			{
				file::ensureAllDirectories(state().crashFolder);
			}
			catch (const std::exception& error)
			{
				Log::Error(nullptr, "Failed to create crash folder: {}", error.what());
			}
			return true;
		}

		bool onDumpWritten(WStringView, bool)
		{
			rescueLog();
			return true;
		}

		void onCrashSignal(int signal, siginfo_t* info, void* context)
		{
			if (s_handlingCrash.exchange(true))
				::_exit(signal);
			startReporter();
			Log::Error(nullptr, "Caught signal '{}' ({}).", StringView(platform::getCrashSignalName(signal)), signal);
			logStackOfFault(context);
			if (CrashState& crash = state(); crash.dumpWriter)
				crash.dumpWriter->WriteDump(signal, info, context);
			::_exit(signal);
		}

		// An exception that nothing catches: log what it was, then end through
		// abort(), whose signal runs the crash handling with the stack of the
		// throw still in place (nothing was unwound).
		[[noreturn]] void onTerminate()
		{
			if (const std::exception_ptr current = std::current_exception())
			{
				try
				{
					std::rethrow_exception(current);
				}
				catch (const std::exception& exception)
				{
					Log::Error(nullptr, "Unhandled exception '{}': {}", demangledTypeName(typeid(exception)), exception.what());
				}
				catch (...)
				{
					Log::Error(nullptr, "Unhandled exception of unknown type.");
				}
			}
			else
				Log::Error(nullptr, "Terminate called without an active exception.");
			std::abort();
		}
	}

	void VLStackTrace::Init()
	{
		Log::Info(nullptr, "Setting up stacktrace...");
		// A walk reads the debug information of the modules its frames lie
		// in, when it first needs them. Those of the program's own code (the
		// engine and the main program), which nearly every trace passes
		// through, are read ahead on a thread of their own, so that a crash
		// handler seldom has to read and allocate; the program goes on
		// meanwhile, and a walk that needs them waits and is named in full.
		std::thread(&prepareStacktrace).detach();
		platform::installCrashSignalHandler(kCrashSignals, static_cast<int>(std::size(kCrashSignals)), &onCrashSignal);
		std::set_terminate(&onTerminate);
		SetBinaryPath(file::getDirectory(getExecutablePath()), u"Corvalane Engine");
		state().dumpWriter = makePointer<CrashDumpWriter>(state().crashFolder, &ensureCrashFolder, &onDumpWritten);
		Log::Info(nullptr, "Stack trace is now set up.");
	}

	void VLStackTrace::SetBinaryPath(WStringView binaryFolder, WStringView applicationName)
	{
		CrashState& crash = state();
		const std::size_t separator = binaryFolder.FindLast(u'\\');
		const WStringView parent = separator == WStringView::npos ? WStringView() : binaryFolder.SubView(0, separator);
		crash.crashFolder = format(u"{}\\CrashLogs\\{}", parent, makeFileTimeStamp());
		crash.logCopyPath = format(u"{}\\Output.txt", crash.crashFolder);
		crash.reporterPath = format(u"{}\\CrashReporter\\Corvalane Crash Reporter", binaryFolder);
		// The reporter is a program of this system: it gets the folder in the
		// system's form, and every text as an argument of its own.
		crash.reporterArguments = {
			fromUtf8(file::toSystemPath(crash.crashFolder)),
			applicationName.ToString(),
			format(u"{}", static_cast<std::int64_t>(::getpid())),
		};
		if (crash.dumpWriter)
			crash.dumpWriter->SetDumpFolder(crash.crashFolder);
	}

	void VLStackTrace::PrintCallstack(const void* context)
	{
		logStack(context);
		startReporter();
		if (CrashState& crash = state(); crash.dumpWriter)
			crash.dumpWriter->WriteDump(0, nullptr, context);
	}

	void VLStackTrace::OnCrash(WStringView crashFolder)
	{
		state().onCrash.Emit(crashFolder);
	}

	void VLStackTrace::RegisterCustomCrashHandler(CrashAction action)
	{
		state().onCrash.Bind(action);
	}

	WStringView VLStackTrace::GetCrashFolder() noexcept
	{
		return state().crashFolder;
	}

	WStringView VLStackTrace::GetLogCopyPath() noexcept
	{
		return state().logCopyPath;
	}

	WStringView VLStackTrace::GetReporterPath() noexcept
	{
		return state().reporterPath;
	}

	const std::vector<std::u16string>& VLStackTrace::GetReporterArguments() noexcept
	{
		return state().reporterArguments;
	}

	void customCrashHandler(const std::exception& exception)
	{
		Log::Error(nullptr, "Unhandled exception '{}': {}", demangledTypeName(typeid(exception)), exception.what());
		rescueLog();
	}
}
