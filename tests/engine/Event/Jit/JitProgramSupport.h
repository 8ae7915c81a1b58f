#pragma once
// Script programs written through the byte-code generator, compiled as entry
// frames into one code segment and started through the interpreter's entry
// operations, with the segment's handler table and a stack-trace resolver
// that names its functions installed while a test runs.

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/System/StackTrace.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Jit/JitTestSupport.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vl::event::test
{
	// The object a script program runs on: 32 bytes read as 32-bit words.
	struct JitTestObject : std::array<std::uint8_t, 32>
	{
		static TargetLocation Self(std::uint32_t offset) { return TargetLocation(ThisLocation{offset}); }

		std::uint32_t Word(std::uint32_t index) const
		{
			std::uint32_t value;
			std::memcpy(&value, data() + index * 4, 4);
			return value;
		}

		// Starts the entry on this object; the error's text, empty when none came.
		std::string Start(CodeEntry entry)
		{
			try
			{
				g_interpreter.Start(entry, 0.5f, data());
			}
			catch (const RuntimeException& error)
			{
				return error.what();
			}
			return {};
		}
	};

	class JitProgram
	{
	public:
		JitProgram() : m_module(impl::createJitModule()), m_generator(*m_module)
		{
			m_generator.handlerLookup = {this, &JitProgram::LookUpHandler};
			m_generator.resumeFunction = {this, &JitProgram::LookUpInterruptRoutine};
		}
		JitProgram(const JitProgram&) = delete;
		JitProgram& operator=(const JitProgram&) = delete;
		~JitProgram()
		{
			if (s_pInstalled == this)
			{
				sys::impl::setStackEntryResolver(nullptr, nullptr);
				g_interpreter.SetInformation(s_noLines, s_noHandlers, s_noHandlers);
				s_pInstalled = nullptr;
			}
		}

		// A frame of the written program (fixed up); call type 2 makes cleanup code.
		IntermediateEntryFrame& Add(std::u16string name, BytecodeGenerator& writer, std::uint8_t callType = 0, bool isStatic = false)
		{
			writer.Fixup(BytecodeFixupStream());
			IntermediateBytecode bytecode = std::move(writer).Generate();
			m_vFrames.push_back(std::make_unique<IntermediateEntryFrame>(std::move(name), std::move(bytecode.GetInstructions()), 0,
																		  EntryFrameType::Custom, isStatic,
																		  static_cast<EntryFrameCallType>(callType), false));
			return *m_vFrames.back();
		}

		// A frame made elsewhere (fixed up already).
		IntermediateEntryFrame& Adopt(IntermediateEntryFrame frame)
		{
			m_vFrames.push_back(std::make_unique<IntermediateEntryFrame>(std::move(frame)));
			return *m_vFrames.back();
		}

		// A script function (returning to its caller) that `callable` reaches once the program is compiled.
		IntermediateEntryFrame& AddFunction(std::u16string name, BytecodeGenerator& writer, CallableAddress& callable, bool isStatic = false)
		{
			writer.Fixup(BytecodeFixupStream());
			IntermediateBytecode bytecode = std::move(writer).Generate();
			m_vFrames.push_back(std::make_unique<IntermediateEntryFrame>(std::move(name), std::move(bytecode.GetInstructions()), 0,
																		  static_cast<EntryFrameType>(1), isStatic, EntryFrameCallType::None, false));
			m_linked.callables.push_back({m_vFrames.back().get(), &callable});
			return *m_vFrames.back();
		}
		// `callable` reaches `frame` once the program is compiled.
		void Link(IntermediateEntryFrame& frame, CallableAddress& callable) { m_linked.callables.push_back({&frame, &callable}); }

		// Errors of the instruction run `handler` (a frame of this program) first.
		void SetHandler(const BaseInstruction& instruction, const IntermediateEntryFrame& handler) { m_mHandlers[&instruction] = &handler; }

		// A suspension at the resume point is cleaned up by `routine` (a frame
		// of this program) when it is interrupted; without one the frame just ends.
		void SetInterruptRoutine(const BaseInstruction& resumePoint, const IntermediateEntryFrame& routine)
		{
			m_mInterruptRoutines[&resumePoint] = &routine;
		}

		// Compiles every frame, finishes the segment and installs its tables.
		void Compile()
		{
			for (const auto& frame : m_vFrames)
				frame->CompileJIT(m_generator);
			m_pSegment = impl::finishJitModule(*m_module, m_linked.Callback(), &m_handlers, nullptr);
			g_interpreter.SetInformation(s_noLines, m_handlers, s_noHandlers);
			sys::impl::setStackEntryResolver(&JitProgram::Describe, this);
			s_pInstalled = this;
		}

		CodeEntry Entry(const IntermediateEntryFrame& frame) const
		{
			return reinterpret_cast<CodeEntry>(const_cast<void*>(frame.TryGetTargetAddress(m_linked.stream)));
		}
		JitGenerator& Generator() noexcept { return m_generator; }
		const CleanupHandlerInformation& Handlers() const noexcept { return m_handlers; }

	private:
		static const IntermediateEntryFrame* LookUpHandler(const void* context, const BaseInstruction& instruction)
		{
			const auto& handlers = static_cast<const JitProgram*>(context)->m_mHandlers;
			const auto found = handlers.find(&instruction);
			return found == handlers.end() ? nullptr : found->second;
		}

		static const IntermediateEntryFrame* LookUpInterruptRoutine(const void* context, const BaseInstruction& instruction)
		{
			const auto& routines = static_cast<const JitProgram*>(context)->m_mInterruptRoutines;
			const auto found = routines.find(&instruction);
			return found == routines.end() ? nullptr : found->second;
		}

		// Names a frame of the segment "{frame} [JIT]".
		static void Describe(void* userData, std::uint64_t address, sys::StackEntry& entry)
		{
			const auto& program = *static_cast<const JitProgram*>(userData);
			const char* base = program.m_pSegment->GetCodeRange().first;
			for (const impl::JitFunctionRecord& function : program.m_module->GetFunctions())
			{
				const auto start = reinterpret_cast<std::uint64_t>(base + function.start);
				if (function.entry && address >= start && address < start + function.size)
					entry.description = sys::toUtf8(function.entry->GetName()) + " [JIT]";
			}
		}

		static inline const JitProgram* s_pInstalled = nullptr;
		static inline StackTraceInformation s_noLines;
		static inline CleanupHandlerInformation s_noHandlers;

		std::unique_ptr<impl::JitModule> m_module;
		JitGenerator m_generator;
		std::vector<std::unique_ptr<IntermediateEntryFrame>> m_vFrames;
		std::unordered_map<const BaseInstruction*, const IntermediateEntryFrame*> m_mHandlers;
		std::unordered_map<const BaseInstruction*, const IntermediateEntryFrame*> m_mInterruptRoutines;
		Linked m_linked;
		CleanupHandlerInformation m_handlers;
		std::unique_ptr<IJitSegment> m_pSegment;
	};

	// The last instruction written, for handler records.
	inline const BaseInstruction& lastWritten(const BytecodeGenerator& writer)
	{
		return *writer.GetInstructions()[writer.GetInstructions().Size() - 1];
	}
}
