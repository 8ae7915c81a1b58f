#include "platform/crash/StackWalk.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <sys/auxv.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vl::platform
{
	namespace
	{
		// Frames are collected with libbacktrace's unwinder, which reads no
		// debug information; its state is made once and never symbolises.
		std::once_flag s_unwinderOnce;
		backtrace_state* s_pUnwinder = nullptr;

		// Debug information that is missing or unreadable only means frames
		// without names; nothing to report.
		void ignoreError(void*, const char*, int) {}

		backtrace_state* getUnwinder()
		{
			std::call_once(s_unwinderOnce, [] { s_pUnwinder = backtrace_create_state(nullptr, 1, &ignoreError, nullptr); });
			return s_pUnwinder;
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

		// The module list of the process and the debug information read so
		// far. Modules are only listed up front (from /proc/self/maps); a
		// module's symbols and debug information are read the first time a
		// frame lies in it, so a trace costs only the modules it passes
		// through. libdw is not thread-safe: everything below runs under the
		// lock.
		const Dwfl_Callbacks s_callbacks = {
			.find_elf = dwfl_linux_proc_find_elf,
			.find_debuginfo = dwfl_standard_find_debuginfo,
			.section_address = nullptr,
			.debuginfo_path = nullptr,
		};
		Dwfl* s_pModules = nullptr;
		std::atomic<bool> s_stale{true};

		// One reader at a time. A walk waits for the one in progress (a
		// trace requested while symbols are read gets them all), but never
		// without end; a walk on the thread that holds the lock (from inside
		// a callback) goes on under it, unless that thread faulted inside
		// libdw, whose tables may then be half made.
		std::timed_mutex s_symbolMutex;
		std::atomic<std::thread::id> s_symbolOwner{};
		std::atomic<bool> s_insideLibrary{false};
		constexpr std::chrono::seconds kSymbolWait{10};

		class SymbolLock
		{
		public:
			SymbolLock()
			{
				const std::thread::id self = std::this_thread::get_id();
				if (s_symbolOwner.load(std::memory_order_acquire) == self)
				{
					m_usable = !s_insideLibrary.load(std::memory_order_acquire);
					return;
				}
				if (!s_symbolMutex.try_lock_for(kSymbolWait))
					return;
				m_locked = true;
				s_symbolOwner.store(self, std::memory_order_release);
				m_usable = ListModules();
			}
			~SymbolLock()
			{
				if (!m_locked)
					return;
				s_symbolOwner.store(std::thread::id(), std::memory_order_release);
				s_symbolMutex.unlock();
			}
			SymbolLock(const SymbolLock&) = delete;
			SymbolLock& operator=(const SymbolLock&) = delete;

			// False when names cannot be had (no lock, or no module list).
			bool IsUsable() const noexcept { return m_usable; }

		private:
			// Lists the modules on first use and after a library was loaded;
			// modules listed before keep what was read of them.
			static bool ListModules()
			{
				if (!s_stale.load(std::memory_order_acquire))
					return s_pModules != nullptr;
				s_insideLibrary.store(true, std::memory_order_release);
				if (!s_pModules)
					s_pModules = dwfl_begin(&s_callbacks);
				if (s_pModules)
				{
					dwfl_report_begin(s_pModules);
					const bool listed = dwfl_linux_proc_report(s_pModules, ::getpid()) == 0;
					dwfl_report_end(s_pModules, nullptr, nullptr);
					if (listed)
						s_stale.store(false, std::memory_order_release);
				}
				s_insideLibrary.store(false, std::memory_order_release);
				return s_pModules != nullptr;
			}

			bool m_locked = false;
			bool m_usable = false;
		};

		// Marks the calls into libdw, so that a fault inside one does not
		// let a walk of the crash handler use its tables.
		class InsideLibrary
		{
		public:
			InsideLibrary() noexcept { s_insideLibrary.store(true, std::memory_order_release); }
			~InsideLibrary() { s_insideLibrary.store(false, std::memory_order_release); }
			InsideLibrary(const InsideLibrary&) = delete;
			InsideLibrary& operator=(const InsideLibrary&) = delete;
		};

		const char* attributeText(Dwarf_Die* die, unsigned int name)
		{
			Dwarf_Attribute attribute;
			return dwarf_attr_integrate(die, name, &attribute) ? dwarf_formstring(&attribute) : nullptr;
		}

		// The mangled name where the compiler gave one (it carries the
		// namespace and parameters), else the plain name.
		const char* functionName(Dwarf_Die* die)
		{
			if (const char* linkage = attributeText(die, DW_AT_linkage_name))
				return linkage;
			if (const char* linkage = attributeText(die, DW_AT_MIPS_linkage_name))
				return linkage;
			return attributeText(die, DW_AT_name);
		}

		bool unsignedAttribute(Dwarf_Die* die, unsigned int name, Dwarf_Word& value)
		{
			Dwarf_Attribute attribute;
			return dwarf_attr(die, name, &attribute) && dwarf_formudata(&attribute, &value) == 0;
		}

		const char* symbolName(Dwfl_Module* module, std::uintptr_t pc)
		{
			GElf_Off offset = 0;
			GElf_Sym symbol;
			return dwfl_module_addrinfo(module, pc, &offset, &symbol, nullptr, nullptr, nullptr);
		}

		struct Resolve
		{
			StackFrameCallback callback;
			void* user;
			bool stop = false;
		};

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

		// Reports the frame of one address: for code inlined there, one frame
		// per inlined call, innermost first, each but the innermost at the
		// place of the call it made.
		void nameAddress(Resolve& resolve, std::uintptr_t pc, bool named)
		{
			Dwfl_Module* module = named ? dwfl_addrmodule(s_pModules, pc) : nullptr;
			if (!module)
			{
				report(resolve, pc, nullptr, 0, nullptr);
				return;
			}
			const char* file = nullptr;
			int line = 0;
			Dwarf_Die* scopes = nullptr;
			int scopeCount = 0;
			Dwarf_Die* unit = nullptr;
			{
				InsideLibrary inside;
				if (Dwfl_Line* lineRecord = dwfl_module_getsrc(module, pc))
					file = dwfl_lineinfo(lineRecord, nullptr, &line, nullptr, nullptr, nullptr);
				Dwarf_Addr bias = 0;
				unit = dwfl_module_addrdie(module, pc, &bias);
				if (unit)
					scopeCount = dwarf_getscopes(unit, pc - bias, &scopes);
				// Beyond an inlined call that list follows the inlined
				// function's own definition; the chain of the DIEs that
				// hold the innermost scope follows the calls instead.
				if (scopeCount > 0)
				{
					Dwarf_Die innermost = scopes[0];
					std::free(scopes);
					scopes = nullptr;
					scopeCount = dwarf_getscopes_die(&innermost, &scopes);
				}
			}
			bool reported = false;
			for (int i = 0; i < scopeCount && !resolve.stop; ++i)
			{
				const int tag = dwarf_tag(&scopes[i]);
				if (tag != DW_TAG_subprogram && tag != DW_TAG_inlined_subroutine && tag != DW_TAG_entry_point)
					continue;
				const char* function = nullptr;
				{
					InsideLibrary inside;
					function = functionName(&scopes[i]);
				}
				report(resolve, pc, file, line, function);
				reported = true;
				if (tag != DW_TAG_inlined_subroutine)
					break;
				// The next frame out stands where this inlined call was made.
				InsideLibrary inside;
				Dwarf_Word callFile = 0;
				Dwarf_Word callLine = 0;
				Dwarf_Files* files = nullptr;
				std::size_t fileCount = 0;
				file = nullptr;
				if (unsignedAttribute(&scopes[i], DW_AT_call_file, callFile) && dwarf_getsrcfiles(unit, &files, &fileCount) == 0 &&
					callFile < fileCount)
					file = dwarf_filesrc(files, callFile, nullptr, nullptr);
				line = unsignedAttribute(&scopes[i], DW_AT_call_line, callLine) ? static_cast<int>(callLine) : 0;
			}
			std::free(scopes);
			if (reported)
				return;
			// No debug information for the function: the symbol table may still know it.
			const char* symbol = nullptr;
			{
				InsideLibrary inside;
				symbol = symbolName(module, pc);
			}
			report(resolve, pc, file, line, symbol);
		}

		std::uintptr_t contextAddress(const void* context)
		{
			const auto* signalContext = static_cast<const ucontext_t*>(context);
			return static_cast<std::uintptr_t>(signalContext->uc_mcontext.gregs[REG_RIP]);
		}

		void resolveFrames(const Collected& collected, int first, std::uint32_t skip, StackFrameCallback callback, void* user, FrameNames names)
		{
			first += static_cast<int>(skip > static_cast<std::uint32_t>(kMaxFrames) ? kMaxFrames : skip);
			if (first >= collected.count)
				return;
			Resolve resolve{callback, user};
			if (names == FrameNames::None)
			{
				for (int i = first; i < collected.count && !resolve.stop; ++i)
					report(resolve, collected.pcs[i], nullptr, 0, nullptr);
				return;
			}
			const SymbolLock lock;
			for (int i = first; i < collected.count && !resolve.stop; ++i)
				nameAddress(resolve, collected.pcs[i], lock.IsUsable());
		}
	}

	void prepareStackWalk()
	{
		const SymbolLock lock;
		if (!lock.IsUsable())
			return;
		// The program's own code: the module of this layer (the engine) and
		// the main program. Their symbol tables and the index of their
		// debug information are read now; other modules wait for a frame.
		const std::uintptr_t ownCode[] = {
			reinterpret_cast<std::uintptr_t>(&prepareStackWalk),
			static_cast<std::uintptr_t>(::getauxval(AT_ENTRY)),
		};
		InsideLibrary inside;
		for (const std::uintptr_t address : ownCode)
			if (Dwfl_Module* module = dwfl_addrmodule(s_pModules, address))
			{
				Dwarf_Addr bias = 0;
				dwfl_module_getsymtab(module);
				dwfl_module_addrdie(module, address, &bias);
			}
	}

	void reloadStackWalk()
	{
		s_stale.store(true, std::memory_order_release);
	}

	bool hasSourceFile(std::uint64_t address)
	{
		// The loader's own lookup of the object that maps an address: no
		// lock and no symbol search. Generated code lies in no module.
		dl_find_object found;
		if (::_dl_find_object(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &found) != 0)
			return false;
		const SymbolLock lock;
		if (!lock.IsUsable())
			return false;
		Dwfl_Module* module = dwfl_addrmodule(s_pModules, address);
		if (!module)
			return false;
		InsideLibrary inside;
		Dwfl_Line* line = dwfl_module_getsrc(module, address);
		return line && dwfl_lineinfo(line, nullptr, nullptr, nullptr, nullptr, nullptr) != nullptr;
	}

	void walkStackFrom(StackFrameCallback callback, void* user, const void* returnAddress, std::uint32_t skip)
	{
		Collected collected;
		backtrace_simple(getUnwinder(), 0, &collectFrame, &ignoreError, &collected);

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
		resolveFrames(collected, first, skip, callback, user, FrameNames::All);
	}

	void walkStack(StackFrameCallback callback, void* user, std::uint32_t skip, const void* context, FrameNames names)
	{
		Collected collected;
		backtrace_simple(getUnwinder(), 0, &collectFrame, &ignoreError, &collected);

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
		resolveFrames(collected, first, skip, callback, user, names);
	}
}
