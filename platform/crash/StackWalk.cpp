#include "platform/crash/StackWalk.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <ucontext.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vl::platform
{
	namespace
	{
		// libbacktrace has no way to free a state: a reload leaves the old one
		// behind (a few kilobytes of tables per library load).
		std::atomic<backtrace_state*> s_pState{nullptr};
		std::atomic<bool> s_stale{false};
		std::mutex s_createMutex;

		// Debug information that is missing or unreadable only means frames
		// without names; nothing to report.
		void ignoreError(void*, const char*, int) {}

		backtrace_state* getState()
		{
			backtrace_state* state = s_pState.load(std::memory_order_acquire);
			if (state && !s_stale.load(std::memory_order_acquire))
				return state;
			std::lock_guard lock(s_createMutex);
			state = s_pState.load(std::memory_order_acquire);
			if (!state || s_stale.load(std::memory_order_acquire))
			{
				state = backtrace_create_state(nullptr, 1, &ignoreError, nullptr);
				s_pState.store(state, std::memory_order_release);
				s_stale.store(false, std::memory_order_release);
			}
			return state;
		}

		// libbacktrace lets every thread that finds the tables unread read
		// them itself, each on its own. A preparation holds this while it
		// reads; other preparations and walks wait for it and then find the
		// tables ready. A walk on the preparing thread itself (a crash inside
		// the preparation) does not wait, and no walk waits without end.
		std::timed_mutex s_prepareMutex;
		std::atomic<std::thread::id> s_preparingThread{};
		constexpr std::chrono::seconds kPreparationWait{10};

		void waitForPreparation()
		{
			if (s_preparingThread.load(std::memory_order_acquire) == std::this_thread::get_id())
				return;
			if (s_prepareMutex.try_lock_for(kPreparationWait))
				s_prepareMutex.unlock();
		}

		constexpr int kMaxFrames = 256;

		struct Collected
		{
			std::uintptr_t pcs[kMaxFrames];
			int count = 0;
		};

		int collectFrame(void* data, std::uintptr_t pc)
		{
			auto& collected = *static_cast<Collected*>(data);
			// The unwinder marks the end of the stack with an address of all ones.
			if (pc == static_cast<std::uintptr_t>(-1))
				return 1;
			collected.pcs[collected.count++] = pc;
			return collected.count == kMaxFrames ? 1 : 0;
		}

		struct Resolve
		{
			backtrace_state* state;
			StackFrameCallback callback;
			void* user;
			bool stop = false;
			bool named = false;
			const char* symbol = nullptr;
		};

		void takeSymbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t)
		{
			static_cast<Resolve*>(data)->symbol = symbol;
		}

		void report(Resolve& resolve, std::uintptr_t pc, const char* file, int line, const char* function)
		{
			char* demangled = nullptr;
			if (function)
			{
				int status = 0;
				demangled = abi::__cxa_demangle(function, nullptr, nullptr, &status);
			}
			StackFrame frame;
			frame.address = pc;
			frame.function = demangled ? demangled : function ? function : "";
			frame.file = file ? file : "";
			frame.line = line > 0 ? static_cast<std::uint32_t>(line) : 0;
			if (!resolve.callback(resolve.user, frame))
				resolve.stop = true;
			std::free(demangled);
		}

		int takeLine(void* data, std::uintptr_t pc, const char* file, int line, const char* function)
		{
			auto& resolve = *static_cast<Resolve*>(data);
			if (!function && !file)
				return 0;
			// Without a function name from the line table the symbol table may
			// still know the frame.
			if (!function)
			{
				resolve.symbol = nullptr;
				backtrace_syminfo(resolve.state, pc, &takeSymbol, &ignoreError, &resolve);
				function = resolve.symbol;
			}
			resolve.named = true;
			report(resolve, pc, file, line, function);
			return resolve.stop ? 1 : 0;
		}

		std::uintptr_t contextAddress(const void* context)
		{
			const auto* signalContext = static_cast<const ucontext_t*>(context);
			return static_cast<std::uintptr_t>(signalContext->uc_mcontext.gregs[REG_RIP]);
		}

		void resolveFrames(backtrace_state* state, const Collected& collected, int first, std::uint32_t skip, StackFrameCallback callback, void* user)
		{
			first += static_cast<int>(skip > static_cast<std::uint32_t>(kMaxFrames) ? kMaxFrames : skip);
			Resolve resolve{state, callback, user};
			for (int i = first; i < collected.count && !resolve.stop; ++i)
			{
				resolve.named = false;
				backtrace_pcinfo(state, collected.pcs[i], &takeLine, &ignoreError, &resolve);
				if (!resolve.named && !resolve.stop)
				{
					resolve.symbol = nullptr;
					backtrace_syminfo(state, collected.pcs[i], &takeSymbol, &ignoreError, &resolve);
					report(resolve, collected.pcs[i], nullptr, 0, resolve.symbol);
				}
			}
		}
	}

	void prepareStackWalk()
	{
		std::lock_guard lock(s_prepareMutex);
		s_preparingThread.store(std::this_thread::get_id(), std::memory_order_release);
		// Resolving one address of our own reads the modules' debug information.
		backtrace_state* state = getState();
		Resolve resolve{state, [](void*, const StackFrame&) { return true; }, nullptr};
		backtrace_pcinfo(state, reinterpret_cast<std::uintptr_t>(&prepareStackWalk), &takeLine, &ignoreError, &resolve);
		s_preparingThread.store(std::thread::id(), std::memory_order_release);
	}

	void reloadStackWalk()
	{
		s_stale.store(true, std::memory_order_release);
	}

	void walkStackFrom(StackFrameCallback callback, void* user, const void* returnAddress, std::uint32_t skip)
	{
		waitForPreparation();
		backtrace_state* state = getState();
		Collected collected;
		backtrace_simple(state, 0, &collectFrame, &ignoreError, &collected);

		// The unwinder reports a caller's address one byte into its call (so
		// that the line is the call's), the return address less one.
		const auto target = reinterpret_cast<std::uintptr_t>(returnAddress);
		int first = 1;
		for (int i = 1; i < collected.count; ++i)
			if (collected.pcs[i] + 1 == target || collected.pcs[i] == target)
			{
				first = i;
				break;
			}
		resolveFrames(state, collected, first, skip, callback, user);
	}

	void walkStack(StackFrameCallback callback, void* user, std::uint32_t skip, const void* context)
	{
		waitForPreparation();
		backtrace_state* state = getState();
		Collected collected;
		backtrace_simple(state, 0, &collectFrame, &ignoreError, &collected);

		// The first frame collected is walkStack's own.
		int first = 1;
		if (context)
		{
			// The unwinder crosses the signal frame and reports the interrupted
			// instruction exactly; everything above it is the handler.
			const std::uintptr_t faultAddress = contextAddress(context);
			first = -1;
			for (int i = 0; i < collected.count; ++i)
				if (collected.pcs[i] == faultAddress)
				{
					first = i;
					break;
				}
			// A frame the unwinder could not cross (no unwind information at
			// the fault): report the faulting instruction alone.
			if (first < 0)
			{
				collected.pcs[0] = faultAddress;
				collected.count = 1;
				first = 0;
			}
		}
		resolveFrames(state, collected, first, skip, callback, user);
	}
}
