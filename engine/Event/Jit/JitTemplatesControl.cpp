// Machine code of jumps, the jump table, returns and the stack unwinds that
// end cleanup code.

#include "engine/Event/Bytecode/CDataEntries.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Jit/JitExceptions.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitRoutines.h"

#include <stdexcept>

namespace vl::event
{
	namespace
	{
		using R = JitRegister;

		JitCondition invertedCondition(JitCondition condition) noexcept
		{
			switch (condition)
			{
			case JitCondition::Equal:
			case JitCondition::Zero:
				return JitCondition::NotEqual;
			case JitCondition::NotEqual:
			case JitCondition::NotZero:
				return JitCondition::Equal;
			case JitCondition::Greater:
				return JitCondition::LessEqual;
			case JitCondition::GreaterEqual:
				return JitCondition::Less;
			case JitCondition::Less:
				return JitCondition::GreaterEqual;
			case JitCondition::LessEqual:
				return JitCondition::Greater;
			case JitCondition::Above:
				return JitCondition::BelowEqual;
			case JitCondition::AboveEqual:
				return JitCondition::Below;
			case JitCondition::Below:
				return JitCondition::AboveEqual;
			default:
				return JitCondition::Above;
			}
		}
	}

	void JitGenerator::WriteJump(const Label& label)
	{
		EnsureTop();
		m_emitter.Jump(&label);
	}

	void JitGenerator::WriteConditionalJump(const Label& label, bool whenNotZero, bool inspect)
	{
		if (inspect)
		{
			// The routine keeps the value for the jump target and drops it otherwise.
			LoadStackHolder(R::RDI);
			CallRoutine(whenNotZero ? impl::routineAddress(&impl::inspectNotZero) : impl::routineAddress(&impl::inspectZero));
			EnsureTop();
			m_emitter.Test(R::AL, R::AL, 1);
			m_emitter.JumpIf(&label, JitCondition::NotEqual);
			return;
		}
		if (m_held.kind == 2)
		{
			// A comparison right before: one jump on its flags.
			const HeldPush held = TakeHeldPush(4);
			m_emitter.JumpIf(&label, whenNotZero ? held.condition : invertedCondition(held.condition));
			return;
		}
		WritePopToRegister(4);
		m_emitter.Test(R::EAX, R::EAX, 4);
		m_emitter.JumpIf(&label, whenNotZero ? JitCondition::NotEqual : JitCondition::Equal);
	}

	void JitGenerator::WriteJumpTable(const JumpTableCDataEntry& table)
	{
		// An index outside the table is a script error, not a jump through the memory behind it.
		WritePopToRegister(4);
		Label* inRange = m_emitter.NewLabel(0);
		const std::uint32_t count = table.GetLabels().Size();
		m_emitter.MovImmediate(static_cast<std::int32_t>(count), R::EDX);
		m_emitter.Compare(R::EDX, R::EAX, 4);
		m_emitter.JumpIf(inRange, JitCondition::Below);
		m_emitter.Mov(R::RAX, R::RDI);
		m_emitter.Mov(R::RDX, R::RSI);
		WriteRaise(impl::routineAddress(&impl::throwTableIndexOutOfRange));
		m_emitter.BindLabel(inRange);
		m_emitter.MulImmediate(8, R::RAX, R::RAX);
		m_emitter.MovCDataAddress(table, R::RCX);
		m_emitter.Add(R::RAX, R::RCX, 8);
		m_emitter.JumpToOperand(jitMemory(R::RCX));
	}

	void JitGenerator::WriteReturn()
	{
		const Label* exit = m_emitter.GetState().exitLabel;
		switch (m_returnKind)
		{
		case 0:
		{
			const bool frame = m_emitter.GetRecord().frameKind != 0;
			CopyExecutionState(R::RDI);
			CallRoutine(frame ? impl::routineAddress(&impl::popReturnAddress) : impl::routineAddress(&impl::popYieldStack));
			if (frame)
			{
				m_emitter.JumpToOperand(R::RAX);
				return;
			}
			break;
		}
		case 1:
			WritePop(8);
			SyncStackTop();
			m_emitter.MovImmediate(0, R::AL);
			break;
		default:
			CopyExecutionState(R::RDI);
			CallRoutine(m_returnKind == 2 ? impl::routineAddress(&impl::finishYieldingEntry) : impl::routineAddress(&impl::finishLargeYieldingEntry));
			m_emitter.MovImmediate(0, R::AL);
			break;
		}
		if (!m_lastInstruction)
			m_emitter.Jump(exit);
	}

	void JitGenerator::WriteCallNative(const void* native)
	{
		CopyExecutionState(R::RDI);
		CallRoutine(native);
	}

	void JitGenerator::WriteStackUnwind(const Label* guard, bool interleaved, bool largeYield)
	{
		CopyExecutionState(R::RDI);
		if (guard)
		{
			// The error is logged and dropped; the failing function resumes at the guard label.
			CallRoutine(impl::routineAddress(&impl::logGuardedException));
			m_emitter.MovLabelAddress(guard, R::RAX, 0);
		}
		else
		{
			CallRoutine(interleaved ? impl::selectUnwindScriptFrame(largeYield) : impl::selectUnwindScriptFrameAndHandle(largeYield));
			m_emitter.MovImmediate(std::int64_t(0), R::RAX);
		}
		if (!m_lastInstruction)
			m_emitter.Jump(m_emitter.GetState().exitLabel);
	}
}
