#pragma once
// The single-pass template JIT: entry frames, script classes and bindings
// write their machine code through one generator per JIT compilation. The
// script stack stays in memory; each instruction loads its operands into
// fixed registers, works on them and stores the result back.
//
// Register convention of generated code: RBX holds the ExecutionState for
// the whole function (taken from RDI, the first native argument, right after
// the prologue); RAX/EAX/AL receive popped values and routine results; RDX
// holds a value to push (for 16-byte values its address); RCX is scratch for
// the stack top; RDI, RSI, RDX, RCX (then R8, R9) carry arguments of called
// routines, XMM0 and XMM1 float arguments; R12 and R13 survive calls; the
// 32 bytes at [RSP] are reserved, scratch slots lie at [RSP + 32 + level].

#include "engine/Core/Delegate.h"
#include "engine/Event/Jit/JitEmitter.h"
#include "engine/Event/Jit/JitFunctorHooks.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vl::event
{
	class BaseCDataEntry;
	class BaseInstruction;
	class CDataCreationStream;
	class CDataEvaluationContext;
	class IntermediateEntryFrame;
	class TargetLocation;
	struct ExecutionState;
	struct Label;

	namespace impl
	{
		class JitModule;
	}

	struct JitPopResult
	{
		JitOperand operand;
		// The value lies in a scratch slot whose address is in RAX.
		bool inScratch = false;
	};

	class JitGenerator
	{
	public:
		// Hook slot 0: the instruction a label stands for in the entry frame being compiled.
		using ResumeLookup = const BaseInstruction* (*)(const void* context, const Label& label);
		// Hook slots 1 and 2: the frame of a resume record, the handler of an instruction.
		using FrameLookup = const IntermediateEntryFrame* (*)(const void* context, const BaseInstruction& instruction);

		template <class Function>
		struct Hook
		{
			const void* context = nullptr;
			Function function = nullptr;
		};

		explicit JitGenerator(impl::JitModule& module) noexcept : m_emitter(module) {}

		Hook<ResumeLookup> resumeLookup;
		Hook<FrameLookup> resumeFunction;
		Hook<FrameLookup> handlerLookup;

		impl::JitEmitter& GetEmitter() noexcept { return m_emitter; }
		impl::JitModule& GetModule() const noexcept { return m_emitter.GetModule(); }

		// returnKind 0 or 1; a: the frame can yield; b: static; c, d: the call
		// kinds that need the full frame and the execution state.
		void BeginFunction(const IntermediateEntryFrame* entry, std::uint8_t returnKind, std::uint8_t a, std::uint8_t b, std::uint8_t c,
						   std::uint8_t d);
		void EndFunction();

		std::uint32_t GetCodeOffset() const noexcept { return m_emitter.GetCodeOffset(); }
		CDataCreationStream& GetCDataStream() noexcept;

		void SetLastInstruction(bool last) noexcept { m_lastInstruction = last; }
		bool IsLastInstruction() const noexcept { return m_lastInstruction; }
		std::uint8_t GetReturnKind() const noexcept { return m_returnKind; }
		void SetReturnKind(std::uint8_t returnKind) noexcept { m_returnKind = returnKind; }

		void RecordInstruction(const BaseInstruction* instruction) { m_emitter.RecordInstruction(instruction); }
		void RecordHandlerRange(std::uint32_t startOffset, const IntermediateEntryFrame* handler)
		{
			m_emitter.RecordHandlerRange(startOffset, handler);
		}
		void PlaceResumeRecord(const IntermediateEntryFrame* frame) { m_emitter.PlaceResumeRecord(frame); }
		void BindLabel(const Label* label) { m_emitter.BindLabel(label); }

		IntermediateEntryFrame* QueueFunction(std::u16string name, std::uint8_t flagB, std::uint8_t flagD, std::function<void(JitGenerator&)> emit);
		IntermediateEntryFrame* GetPlaceholderEntry(const void* key);

		// Calls of functors with their constant data (in the module's constant
		// area, or inline data that `writer` fills when the module is finished).
		void CompileCallFunctor(JitFunctorMember member, const BaseCDataEntry& dataEntry);
		void CompileCallFunctorInline(JitFunctorMember member, core::Action<const CDataEvaluationContext&, char*> writer, std::uint8_t size);

		// Script stack: pops n bytes (the value in RAX/EAX, or a scratch slot
		// for 16 bytes) and pushes n bytes from RDX/EDX/DL (from [RDX] for 16).
		JitPopResult WritePopToRegister(std::uint32_t n);
		void WritePushFromRegister(std::uint32_t n);
		// The memory operand of a location, its base loaded into `reg`.
		JitOperand ResolveLocation(const TargetLocation& location, JitRegister reg);

		// Execution state access (each marks RBX used).
		void CopyExecutionState(JitRegister reg);
		void LoadStackHolder(JitRegister reg);
		// Returns [reg + 0]: the value on top of the script stack.
		JitOperand LoadStackTop(JitRegister reg);
		void LoadFrameBase(JitRegister reg);
		void StoreFrameBase(JitRegister reg);
		void SetFrameToStackTop();
		void LoadObject(JitRegister reg);
		void LoadStaticSection(std::uint32_t index, JitRegister reg);

		// Scratch scopes never nest.
		void BeginScratch() { m_emitter.BeginScratch(); }
		JitOperand AllocateScratch(std::uint32_t size) { return m_emitter.AllocateScratch(size); }
		void EndScratch() { m_emitter.EndScratch(); }

	private:
		impl::JitEmitter m_emitter;
		bool m_lastInstruction = false;
		std::uint8_t m_returnKind = 0;
	};
}
