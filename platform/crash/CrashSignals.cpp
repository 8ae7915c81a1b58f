#include "platform/crash/CrashSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>

namespace vl::platform
{
	namespace
	{
		// Symbolising, formatting and logging run on this stack; a quarter of
		// it is enough without sanitizers, the rest covers their larger frames.
		constexpr std::size_t kAltStackSize = 1024 * 1024;

		thread_local bool t_hasAltStack = false;

		constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
		constexpr int kFaultSignalCount = static_cast<int>(std::size(kFaultSignals));

		// Where a guarded body's fault returns to.
		thread_local sigjmp_buf* t_pFaultReturn = nullptr;

		void onGuardedFault(int)
		{
			siglongjmp(*t_pFaultReturn, 1);
		}

		// Collects text in a stack buffer and writes it out when full.
		class FdWriter
		{
		public:
			explicit FdWriter(int fd) noexcept : m_fd(fd) {}
			~FdWriter() { Flush(); }

			void Write(const char* text, std::size_t size) noexcept
			{
				while (size > 0)
				{
					if (m_used == sizeof(m_buffer))
						Flush();
					std::size_t chunk = sizeof(m_buffer) - m_used;
					if (chunk > size)
						chunk = size;
					std::memcpy(m_buffer + m_used, text, chunk);
					m_used += chunk;
					text += chunk;
					size -= chunk;
				}
			}
			void Write(const char* text) noexcept { Write(text, std::strlen(text)); }

			template <class... Args>
			void Print(const char* format, Args... args) noexcept
			{
				char line[256];
				const int length = std::snprintf(line, sizeof(line), format, args...);
				if (length > 0)
					Write(line, static_cast<std::size_t>(length) < sizeof(line) ? static_cast<std::size_t>(length) : sizeof(line) - 1);
			}

			void Flush() noexcept
			{
				std::size_t done = 0;
				while (done < m_used)
				{
					const ssize_t written = ::write(m_fd, m_buffer + done, m_used - done);
					if (written <= 0)
					{
						m_failed = true;
						break;
					}
					done += static_cast<std::size_t>(written);
				}
				m_used = 0;
			}

			bool Failed() const noexcept { return m_failed; }

		private:
			int m_fd;
			char m_buffer[4096];
			std::size_t m_used = 0;
			bool m_failed = false;
		};

		void writeRegisters(FdWriter& out, const ucontext_t& context)
		{
			struct Register
			{
				const char* name;
				int index;
			};
			static constexpr Register registers[] = {
				{"RIP", REG_RIP}, {"RSP", REG_RSP}, {"RBP", REG_RBP}, {"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX},
				{"RDX", REG_RDX}, {"RSI", REG_RSI}, {"RDI", REG_RDI}, {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10},
				{"R11", REG_R11}, {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15}, {"EFL", REG_EFL},
			};
			out.Write("\nRegisters:\n");
			for (const Register& reg : registers)
				out.Print("%-4s 0x%016llx\n", reg.name, static_cast<unsigned long long>(context.uc_mcontext.gregs[reg.index]));
		}

		void copyMemoryMap(FdWriter& out)
		{
			out.Write("\nMemory map:\n");
			const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
			if (maps < 0)
			{
				out.Write("(not readable)\n");
				return;
			}
			char chunk[4096];
			for (;;)
			{
				const ssize_t count = ::read(maps, chunk, sizeof(chunk));
				if (count <= 0)
					break;
				out.Write(chunk, static_cast<std::size_t>(count));
			}
			::close(maps);
		}
	}

	bool installCrashSignalHandler(const int* signals, int count, CrashSignalHandler handler)
	{
		ensureAlternateSignalStack();
		struct sigaction action;
		std::memset(&action, 0, sizeof(action));
		action.sa_sigaction = handler;
		action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
		sigemptyset(&action.sa_mask);
		for (int i = 0; i < count; ++i)
			sigaddset(&action.sa_mask, signals[i]);
		bool installed = true;
		for (int i = 0; i < count; ++i)
			installed = ::sigaction(signals[i], &action, nullptr) == 0 && installed;
		return installed;
	}

	bool ensureAlternateSignalStack()
	{
		if (t_hasAltStack)
			return true;
		// The stack stays for the life of the thread; a signal may come at any time.
		void* memory = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (memory == MAP_FAILED)
			return false;
		stack_t stack{};
		stack.ss_sp = memory;
		stack.ss_size = kAltStackSize;
		if (::sigaltstack(&stack, nullptr) != 0)
		{
			::munmap(memory, kAltStackSize);
			return false;
		}
		t_hasAltStack = true;
		return true;
	}

	bool runGuardedInCrashHandler(void (*body)(void* data), void* data) noexcept
	{
		// The crash handler runs with the fault signals blocked and reset to
		// their default action; for the body they are caught and unblocked,
		// and afterwards both are as they were.
		struct sigaction guard;
		std::memset(&guard, 0, sizeof(guard));
		guard.sa_handler = &onGuardedFault;
		guard.sa_flags = SA_ONSTACK | SA_NODEFER;
		sigemptyset(&guard.sa_mask);
		struct sigaction previous[kFaultSignalCount];
		sigset_t faults;
		sigemptyset(&faults);
		for (int i = 0; i < kFaultSignalCount; ++i)
		{
			::sigaction(kFaultSignals[i], &guard, &previous[i]);
			sigaddset(&faults, kFaultSignals[i]);
		}
		sigset_t mask;
		::pthread_sigmask(SIG_UNBLOCK, &faults, &mask);

		sigjmp_buf faultReturn;
		sigjmp_buf* const outer = t_pFaultReturn;
		t_pFaultReturn = &faultReturn;
		// Kept in memory: its value must survive the jump back.
		volatile bool completed = false;
		if (sigsetjmp(faultReturn, 1) == 0)
		{
			body(data);
			completed = true;
		}
		t_pFaultReturn = outer;
		::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
		for (int i = 0; i < kFaultSignalCount; ++i)
			::sigaction(kFaultSignals[i], &previous[i], nullptr);
		return completed;
	}

	const char* getCrashSignalName(int signal) noexcept
	{
		switch (signal)
		{
		case SIGABRT: return "SIGABRT";
		case SIGSEGV: return "SIGSEGV";
		case SIGILL: return "SIGILL";
		case SIGFPE: return "SIGFPE";
		case SIGBUS: return "SIGBUS";
		default: return "";
		}
	}

	bool writeCrashReport(const char* path, const CrashReport& report)
	{
		const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		if (fd < 0)
			return false;
		bool failed = false;
		{
			FdWriter out(fd);
			out.Print("Process: %d\n", static_cast<int>(::getpid()));
			if (report.signal != 0)
				out.Print("Signal: %s (%d)\n", getCrashSignalName(report.signal), report.signal);
			else
				out.Write("Signal: none (report on request)\n");
			if (report.info)
			{
				out.Print("Signal code: %d\n", report.info->si_code);
				out.Print("Fault address: 0x%016llx\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(report.info->si_addr)));
			}
			if (report.context)
				writeRegisters(out, *static_cast<const ucontext_t*>(report.context));
			out.Write("\nStack:");
			out.Write(report.stackText, report.stackSize);
			out.Write("\n");
			copyMemoryMap(out);
			out.Flush();
			failed = out.Failed();
		}
		return ::close(fd) == 0 && !failed;
	}
}
