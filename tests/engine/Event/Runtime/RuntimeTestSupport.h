#pragma once
// Native functions with the signature of generated entries stand in for
// generated code. A stand-in resume point lives in an executable page with
// its interrupt routine's address 16 bytes before it, as generated resume
// points are laid out.

#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Pointer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vl::event
{
	// What the tests observe inside the interpreter.
	struct InterpreterTestAccess
	{
		static sys::Generator<const StackTraceLine*> WalkFrames(const StackTraceInformation& information, const ExecutionState& state,
			const void* position)
		{
			return Interpreter::WalkFrames(information, state, position);
		}
		static std::uint32_t YieldStackPoolSize() noexcept { return g_interpreter.m_vYieldStacks.Size(); }
	};
}

namespace vl::event::test
{
	using StandInEntry = bool (*)(ExecutionState* state);

	// Ends a stand-in entry as generated code does: pops the frame link.
	inline void finishStandInEntry(ExecutionState* state) noexcept
	{
		state->pStack->SetPosition(state->pEntryFrame + 8);
	}

	// Raises a script error the way generated code lets one out of its frames.
	[[noreturn]] inline void throwStandInScriptError(ExecutionState* state, const char* message)
	{
		finishStandInEntry(state);
		throw sys::Pointer<RuntimeException, void>(new RuntimeException(nullptr, message, nullptr));
	}

	// Resume points that jump to native stand-ins, each preceded by its
	// interrupt routine's address.
	class StandInResumePoints
	{
	public:
		StandInResumePoints()
		{
			m_pPage = static_cast<unsigned char*>(mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
			if (m_pPage == MAP_FAILED)
				throw std::runtime_error("mmap failed");
		}
		~StandInResumePoints() { munmap(m_pPage, pageSize); }
		StandInResumePoints(const StandInResumePoints&) = delete;
		StandInResumePoints& operator=(const StandInResumePoints&) = delete;

		// A resume address that runs `resume`; its interrupt routine is `interrupt`.
		StandInEntry Add(StandInEntry resume, StandInEntry interrupt)
		{
			if (m_used + slotSize > pageSize)
				throw std::runtime_error("too many resume points");
			unsigned char* slot = m_pPage + m_used;
			m_used += slotSize;
			mprotect(m_pPage, pageSize, PROT_READ | PROT_WRITE);
			std::memcpy(slot, &interrupt, 8);
			std::memset(slot + 8, 0xCC, 8);
			// mov rax, imm64; jmp rax
			unsigned char* code = slot + 16;
			code[0] = 0x48;
			code[1] = 0xB8;
			std::memcpy(code + 2, &resume, 8);
			code[10] = 0xFF;
			code[11] = 0xE0;
			mprotect(m_pPage, pageSize, PROT_READ | PROT_EXEC);
			StandInEntry entry;
			void* address = code;
			std::memcpy(&entry, &address, sizeof(entry));
			return entry;
		}

	private:
		static constexpr std::size_t pageSize = 4096;
		static constexpr std::size_t slotSize = 32;
		unsigned char* m_pPage = nullptr;
		std::size_t m_used = 0;
	};
}
