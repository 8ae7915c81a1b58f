// Machine code of the yield-frame, yield, timer and parallel-branch
// instructions. Code that can suspend runs in the full frame of a function
// that can yield; the branches of a group all live in one function and pass
// control to each other by jumps within that frame.

#include "engine/Event/Bytecode/CDataEntries.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitRoutines.h"
#include "engine/Event/Jit/JitRoutinesYield.h"
#include "engine/Event/Jit/JitTemplateHooks.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/MultiplexYieldState.h"

#include <cstddef>
#include <stdexcept>

namespace vl::event
{
	namespace
	{
		using R = JitRegister;

		// The frames of objects and static sections lie at the same place.
		constexpr std::int32_t kYieldFrameStorageOffset = 16;

		JitOperand yieldStateField(std::size_t offset)
		{
			return jitMemory(R::RBX, static_cast<std::int32_t>(offset));
		}

		// A resume label is followed by its 16-byte resume record.
		std::uint8_t yieldExitAddend(const Label& label) noexcept
		{
			return label.kind != 0 ? 16 : 0;
		}

		// The exit of an early-left group when nothing continues the frame: the
		// entry has finished, and a frame that began a yield frame gives it back.
		void releaseExitedYieldFrame(ExecutionState& state) noexcept
		{
			Interpreter::ReleaseYieldFrame(state);
		}

		void releaseExitedStaticYieldFrame(ExecutionState& state) noexcept
		{
			Interpreter::ReleaseStaticYieldFrame(state);
		}

		template <class Composite>
		const Composite& yieldOperand(const BaseInstruction& instruction)
		{
			for (const BaseInstructionComposite* composite : instruction.GetOperands())
				if (const auto* found = dynamic_cast<const Composite*>(composite))
					return *found;
			throw std::logic_error("instruction without its operand");
		}

		std::int32_t yieldLocalOperand(const BaseInstruction& instruction)
		{
			return yieldOperand<LocalInstructionComposite>(instruction).GetLocation().GetOffset();
		}
	}

	const IntermediateEntryFrame* JitGenerator::InterruptRoutineOf(const BaseInstruction& resumePoint) const
	{
		return resumeFunction.function ? resumeFunction.function(resumeFunction.context, resumePoint) : nullptr;
	}

	const IntermediateEntryFrame* JitGenerator::InterruptRoutineOf(const Label& resume) const
	{
		if (!resumeFunction.function || !resumeLookup.function)
			return nullptr;
		return InterruptRoutineOf(*resumeLookup.function(resumeLookup.context, resume));
	}

	void JitGenerator::WriteContinueOrLeave()
	{
		// A branch that runs now finds the top in R10, as at any label.
		EnsureTop();
		Label* suspend = m_emitter.NewLabel(0);
		m_emitter.Test(R::RAX, R::RAX, 8);
		m_emitter.JumpIf(suspend, JitCondition::Equal);
		m_emitter.JumpToOperand(R::RAX);
		m_emitter.BindLabel(suspend);
		m_emitter.MovImmediate(1, R::AL);
		m_emitter.Jump(m_emitter.GetState().exitLabel);
	}

	void JitGenerator::WriteBeginYieldFrame(std::uint8_t slot, std::uint32_t length)
	{
		m_returnKind = 2;
		LoadObject(R::RSI);
		m_emitter.Lea(jitMemory(R::RSI, kYieldFrameStorageOffset), R::RSI);
		m_emitter.MovImmediate(static_cast<std::int32_t>(slot), R::EDX);
		m_emitter.MovImmediate(static_cast<std::int32_t>(length), R::ECX);
		CopyExecutionState(R::RDI);
		CallRoutine(impl::routineAddress(&Interpreter::BeginYieldFrame));
		// A busy slot: the link is popped and the entry ends at once.
		m_emitter.Test(R::AL, R::AL, 1);
		m_emitter.JumpIf(m_emitter.GetState().exitLabel, JitCondition::Equal);
	}

	void JitGenerator::WriteBeginYieldFrameStatic(std::uint32_t section, std::uint32_t slot, std::uint32_t length)
	{
		m_returnKind = 3;
		LoadStaticSection(section, R::RSI);
		m_emitter.Lea(jitMemory(R::RSI, kYieldFrameStorageOffset), R::RSI);
		m_emitter.MovImmediate(static_cast<std::int32_t>(slot), R::EDX);
		m_emitter.MovImmediate(static_cast<std::int32_t>(length), R::ECX);
		CopyExecutionState(R::RDI);
		CallRoutine(impl::routineAddress(&Interpreter::BeginStaticYieldFrame));
		m_emitter.Test(R::AL, R::AL, 1);
		m_emitter.JumpIf(m_emitter.GetState().exitLabel, JitCondition::Equal);
	}

	void JitGenerator::WriteYield(const Label& resume, const IntermediateEntryFrame* interruptRoutine)
	{
		CopyExecutionState(R::RDI);
		m_emitter.AddDeferredStub(const_cast<Label*>(&resume), interruptRoutine, R::RSI);
		CallRoutine(impl::routineAddress(&impl::suspendMultiplexBranch));
		WriteContinueOrLeave();
	}

	void JitGenerator::WriteConditionalYield(bool whenTrue, const Label& resume)
	{
		const IntermediateEntryFrame* routine = InterruptRoutineOf(resume);
		Label* skip = m_emitter.NewLabel(0);
		WritePopToRegister(4);
		m_emitter.Test(R::EAX, R::EAX, 4);
		m_emitter.JumpIf(skip, whenTrue ? JitCondition::Equal : JitCondition::NotEqual);
		const std::uint32_t headroom = m_headroom;
		WriteYield(resume, routine);
		// The path that does not yield goes on with the top as it was.
		m_topValid = true;
		m_headroom = headroom;
		m_emitter.BindLabel(skip);
	}

	void JitGenerator::WriteYieldOperation(std::int32_t offset, const BaseInstruction& instruction)
	{
		// Every resumption polls again.
		const IntermediateEntryFrame* routine = InterruptRoutineOf(instruction);
		Label* poll = m_emitter.NewLabel(1);
		m_emitter.BindLabel(poll);
		CopyExecutionState(R::RDI);
		LoadFrameBase(R::RSI);
		m_emitter.Mov(jitMemory(R::RSI, -offset), R::RSI, 8);
		CallRoutine(impl::routineAddress(&impl::pollYieldOperation));
		Label* done = m_emitter.NewLabel(0);
		m_emitter.Test(R::AL, R::AL, 1);
		m_emitter.JumpIf(done, JitCondition::Equal);
		WriteYield(*poll, routine);
		// The finished operation goes on from memory, as after the poll.
		m_topValid = false;
		m_emitter.BindLabel(done);
	}

	void JitGenerator::WriteRunTimer(std::int32_t offset)
	{
		// The timer counts down by the delta time; the time left after it ran
		// out (negative while it runs) is what follows sees.
		LoadFrameBase(R::RAX);
		const JitOperand timer = jitMemory(R::RAX, -offset);
		m_emitter.Mov(timer, R::XMM0, 4);
		m_emitter.Mov(R::XMM0, R::XMM2);
		m_emitter.Mov(yieldStateField(offsetof(ExecutionState, dt)), R::XMM1, 4);
		m_emitter.Sub(R::XMM1, R::XMM0);
		m_emitter.Mov(R::XMM0, timer, 4);
		m_emitter.Sub(R::XMM2, R::XMM1);
		m_emitter.Mov(R::XMM1, yieldStateField(offsetof(ExecutionState, dt)), 4);
		m_emitter.Xor(R::XMM0, R::XMM0);
		m_emitter.Compare(R::XMM0, R::XMM1);
		m_emitter.SetCondition(R::DL, JitCondition::AboveEqual);
		WritePushFromRegister(1);
	}

	void JitGenerator::WriteInitMultiplex(std::int32_t offset)
	{
		LoadFrameBase(R::RAX);
		m_emitter.Lea(jitMemory(R::RAX, -offset), R::RDI);
		CallRoutine(impl::routineAddress(&impl::initMultiplex));
	}

	void JitGenerator::WriteBeginMultiplex(std::int32_t offset, const Label& exit, const JumpTableCDataEntry& branches)
	{
		const auto& labels = branches.GetLabels();
		if (labels.IsEmpty())
			throw std::logic_error("a multiplex without branches");
		LoadFrameBase(R::RCX);
		m_emitter.Lea(jitMemory(R::RCX, -offset), R::RCX);
		m_emitter.MovLabelAddress(&exit, jitMemory(R::RCX, offsetof(MultiplexYieldState, pExit)), yieldExitAddend(exit));
		m_emitter.MovCDataAddress(branches, R::RDX);
		m_emitter.MovImmediate(static_cast<std::int32_t>(labels.Size()), R::ESI);
		CopyExecutionState(R::RDI);
		CallRoutine(impl::routineAddress(&impl::beginMultiplex));
		EnsureTop();
		m_emitter.Jump(labels[0]);
	}

	void JitGenerator::WriteBeginMultiplexDynamic(std::int32_t offset, const Label& exit)
	{
		// Only the count's low byte counts; none goes straight to the exit.
		WritePopToRegister(4);
		m_emitter.Test(R::AL, R::AL, 1);
		m_emitter.JumpIf(&exit, JitCondition::Equal);
		m_emitter.Mov(R::EAX, R::ESI, 4);
		LoadFrameBase(R::RCX);
		m_emitter.Lea(jitMemory(R::RCX, -offset), R::RCX);
		m_emitter.MovLabelAddress(&exit, jitMemory(R::RCX, offsetof(MultiplexYieldState, pExit)), yieldExitAddend(exit));
		CopyExecutionState(R::RDI);
		// Every branch starts right behind the call; the first runs at once.
		m_emitter.LeaPastCode(R::RDX, [this] { CallRoutine(impl::routineAddress(&impl::beginMultiplexSame)); });
	}

	void JitGenerator::WriteEndMultiplex()
	{
		CopyExecutionState(R::RDI);
		CallRoutine(impl::routineAddress(&impl::endMultiplexBranch));
		WriteContinueOrLeave();
	}

	void JitGenerator::WriteExitMultiplex(const BaseInstruction& instruction)
	{
		// The interrupt routines of the branches and of the exit run down to
		// the frame that continues: RDX comes back with its address, or null
		// when the entry itself has finished.
		const IntermediateEntryFrame* routine = InterruptRoutineOf(instruction);
		CopyExecutionState(R::RDI);
		m_emitter.LeaPastCode(R::RSI,
							  [this]
							  {
								  CallRoutine(impl::routineAddress(&impl::runMultiplexExit));
								  // Over the resume record that follows.
								  m_emitter.WriteByte(0xEB);
								  m_emitter.WriteByte(16);
							  });
		m_emitter.PlaceResumeRecord(routine);
		// The frame that continues finds the top in R10.
		EnsureTop();
		Label* finished = m_emitter.NewLabel(0);
		m_emitter.Test(R::RDX, R::RDX, 8);
		m_emitter.JumpIf(finished, JitCondition::Equal);
		m_emitter.JumpToOperand(R::RDX);
		m_emitter.BindLabel(finished);
		if (m_returnKind >= 2)
		{
			CopyExecutionState(R::RDI);
			CallRoutine(m_returnKind == 2 ? impl::routineAddress(&releaseExitedYieldFrame)
										  : impl::routineAddress(&releaseExitedStaticYieldFrame));
		}
		m_emitter.MovImmediate(0, R::AL);
		m_emitter.Jump(m_emitter.GetState().exitLabel);
	}

	void JitGenerator::WriteDestroyMultiplex(std::int32_t offset)
	{
		LoadFrameBase(R::RAX);
		m_emitter.Lea(jitMemory(R::RAX, -offset), R::RDI);
		CopyExecutionState(R::RSI);
		CallRoutine(impl::routineAddress(&impl::destroyMultiplex));
	}

	void JitGenerator::WriteStackUnwindInterrupt(bool keepObject)
	{
		// RAX:RDX of the routine are the function's result.
		CopyExecutionState(R::RDI);
		CallRoutine(keepObject ? impl::routineAddress(&impl::leaveScriptFrame) : impl::routineAddress(&impl::leaveScriptFrameRestoring));
		if (!m_lastInstruction)
			m_emitter.Jump(m_emitter.GetState().exitLabel);
	}

	namespace impl
	{
		bool compileYieldInstruction(const OpcodeInstruction& instruction, std::uint8_t opcode, JitGenerator& generator)
		{
			switch (opcode)
			{
			case 209:
			{
				const auto& begin = static_cast<const BeginYieldFrameInstruction&>(instruction);
				generator.WriteBeginYieldFrame(begin.GetFirst(), begin.GetSecond());
				return true;
			}
			case 210:
			{
				const auto& begin = static_cast<const BeginYieldFrameStaticInstruction&>(instruction);
				const StaticVariableOffset& slot = *begin.GetLocation().variable;
				generator.WriteBeginYieldFrameStatic(slot.GetSection().GetIndex(), slot.GetOffset() + begin.GetLocation().offset, begin.GetValue());
				return true;
			}
			case 211:
			{
				const Label& resume = yieldOperand<LabelInstructionComposite>(instruction).GetLabel();
				generator.WriteYield(resume, generator.InterruptRoutineOf(resume));
				return true;
			}
			case 212: case 213:
				generator.WriteConditionalYield(opcode == 212, yieldOperand<LabelInstructionComposite>(instruction).GetLabel());
				return true;
			case 214:
				generator.WriteYieldOperation(yieldLocalOperand(instruction), instruction);
				return true;
			case 215:
				generator.WriteRunTimer(yieldLocalOperand(instruction));
				return true;
			case 21:
				generator.WriteInitMultiplex(yieldLocalOperand(instruction));
				return true;
			case 216:
			{
				const auto& begin = static_cast<const BeginMultiplexInstruction&>(instruction);
				generator.WriteBeginMultiplex(begin.GetLocation().GetOffset(), begin.GetExitLabel(),
											  yieldOperand<CDataComposite<JumpTableCDataEntry>>(instruction).GetEntry());
				return true;
			}
			case 217:
			{
				const auto& begin = static_cast<const BeginMultiplexDynamicInstruction&>(instruction);
				generator.WriteBeginMultiplexDynamic(begin.GetLocation().GetOffset(), begin.GetExitLabel());
				return true;
			}
			case 221:
				generator.WriteEndMultiplex();
				return true;
			case 220:
				generator.WriteExitMultiplex(instruction);
				return true;
			case 126:
				generator.WriteDestroyMultiplex(yieldLocalOperand(instruction));
				return true;
			case 225:
				generator.WriteStackUnwindInterrupt(static_cast<const StackUnwindInterruptInstruction&>(instruction).GetValue() != 0);
				return true;
			default:
				return false;
			}
		}
	}
}
