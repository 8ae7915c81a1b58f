// Machine code of calls between script functions, entry invocations,
// delegates and entry slots.

#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitRoutines.h"
#include "engine/Event/Jit/JitRoutinesCalls.h"

namespace vl::event
{
	namespace
	{
		using R = JitRegister;

		// The class table pointer lies in the 8 bytes in front of the object.
		constexpr std::int32_t kClassTableOffset = -8;

		std::uint32_t staticSlotOf(const StaticLocation& location) noexcept
		{
			return location.variable->GetOffset() + location.offset;
		}
	}

	void JitGenerator::WriteCallAddressThroughStack(const BaseInstruction* resume, sys::FunctionRef<void(bool jump)> body)
	{
		if (!resume)
		{
			// The callee returns natively; its frame link is all ones.
			CopyExecutionState(JitRegister::RDI);
			CallRoutine(impl::routineAddress(&impl::pushCallFrameNoReturn));
			CopyExecutionState(JitRegister::RDI);
			body(false);
			return;
		}
		// A callee that can suspend returns through the script stack: its frame
		// link is the address behind the resume record, where it jumps back to.
		const IntermediateEntryFrame* frame = resumeFunction.function ? resumeFunction.function(resumeFunction.context, *resume) : nullptr;
		CopyExecutionState(JitRegister::RDI);
		m_emitter.LeaPastCode(JitRegister::RSI,
							  [&]
							  {
								  CallRoutine(impl::routineAddress(&impl::pushCallFrame));
								  CopyExecutionState(JitRegister::RDI);
								  body(true);
								  m_emitter.PlaceResumeRecord(frame);
							  });
	}

	void JitGenerator::WriteCall(const CallableAddress& callable, std::uint8_t callType, const BaseInstruction* instruction)
	{
		if (callType <= 2)
		{
			// An entry run on the same stack: invokeEntry(state, entry, object).
			if (callType == 0)
			{
				WritePopToRegister(8);
				m_emitter.Mov(R::RAX, R::RDX);
			}
			else if (callType == 1)
				LoadObject(R::RDX);
			else
				m_emitter.Xor(R::EDX, R::EDX, 4);
			// The entry is called by the interpreter as a native function, at its start.
			m_emitter.MovImmediate(std::int64_t(-1), R::RSI);
			m_emitter.GetRecord().vCallables.PushBack({m_emitter.GetCodeOffset() - 8, &callable, 0, 0});
			CopyExecutionState(R::RDI);
			CallRoutine(callType == 2 ? impl::routineAddress(&impl::invokeEntry) : impl::routineAddress(&impl::invokeEntryOnObject));
			return;
		}
		if (callType == 3)
		{
			const bool canYield = callable.CanYield();
			WriteCallAddressThroughStack(canYield ? instruction : nullptr,
										 [&](bool jump) { m_emitter.CallEntry(callable, jump, canYield); });
			return;
		}
		// A finalizer call leaves a real return address: the code behind the call.
		CopyExecutionState(R::RDI);
		m_emitter.LeaPastCode(R::RSI,
							  [&]
							  {
								  CallRoutine(impl::routineAddress(&impl::pushCallFrame));
								  CopyExecutionState(R::RDI);
								  m_emitter.CallEntry(callable, false, false);
							  });
	}

	void JitGenerator::WriteCallVirtual(std::uint8_t slot, const BaseInstruction* resume)
	{
		// A null current object is refused before the frame is pushed.
		LoadObject(R::RAX);
		m_emitter.Test(R::RAX, R::RAX, 8);
		Label* present = m_emitter.NewLabel(0);
		m_emitter.JumpIf(present, JitCondition::NotEqual);
		WriteRaise(impl::routineAddress(&impl::throwNullVirtualCall));
		m_emitter.BindLabel(present);
		WriteCallAddressThroughStack(resume,
									 [&](bool jump)
									 {
										 LoadObject(R::RAX);
										 m_emitter.Mov(jitMemory(R::RAX, kClassTableOffset), R::RAX, 8);
										 m_emitter.CallOrJumpOperand(jitMemory(R::RAX, static_cast<std::int32_t>(slot) * 8), jump);
									 });
	}

	void JitGenerator::WriteCallDelegate(const TargetLocation& location)
	{
		const JitOperand place = ResolveLocation(location, R::RAX);
		m_emitter.Lea(place, R::RSI);
		CopyExecutionState(R::RDI);
		CallRoutine(impl::routineAddress(&impl::callDelegate));
	}

	void JitGenerator::WriteInvokeDelegate()
	{
		// The 16-byte value {code address, object} goes to a scratch slot (its address in RAX).
		BeginScratch();
		WritePopToRegister(16);
		m_emitter.Mov(R::RAX, R::RSI);
		CopyExecutionState(R::RDI);
		CallRoutine(impl::routineAddress(&impl::invokeDelegateValue));
		EndScratch();
	}

	void JitGenerator::WriteChangeDelegate(const TargetLocation& location, bool add)
	{
		BeginScratch();
		const JitPopResult value = WritePopToRegister(16);
		const JitOperand place = ResolveLocation(location, R::RAX);
		m_emitter.Lea(place, R::RDI);
		m_emitter.Lea(value.operand, R::RSI);
		CallRoutine(add ? impl::routineAddress(&impl::addDelegateTarget) : impl::routineAddress(&impl::removeDelegateTarget));
		EndScratch();
	}

	void JitGenerator::WriteAddDelegate(const TargetLocation& location)
	{
		WriteChangeDelegate(location, true);
	}

	void JitGenerator::WriteRemoveDelegate(const TargetLocation& location)
	{
		WriteChangeDelegate(location, false);
	}

	void JitGenerator::LoadEntrySlotArguments(std::uint8_t slot, bool onThis)
	{
		if (onThis)
			LoadObject(R::RDI);
		else
		{
			WritePopToRegister(8);
			m_emitter.Mov(R::RAX, R::RDI);
		}
		m_emitter.MovImmediate(static_cast<std::int32_t>(slot), R::ESI);
	}

	void JitGenerator::WriteIsEntryActive(std::uint8_t slot, bool onThis)
	{
		LoadEntrySlotArguments(slot, onThis);
		CallRoutine(impl::routineAddress(&impl::isObjectEntryActive));
		m_emitter.MovZeroExtend(R::AL, R::EDX);
		WritePushFromRegister(1);
	}

	void JitGenerator::WriteInterruptEntry(std::uint8_t slot, bool onThis)
	{
		LoadEntrySlotArguments(slot, onThis);
		CallRoutine(impl::routineAddress(&impl::interruptObjectEntry));
	}

	void JitGenerator::WriteIsEntryActiveStatic(const StaticLocation& location)
	{
		LoadStaticSection(location.variable->GetSection().GetIndex(), R::RDI);
		m_emitter.MovImmediate(static_cast<std::int32_t>(staticSlotOf(location)), R::ESI);
		CallRoutine(impl::routineAddress(&impl::isStaticEntryActive));
		m_emitter.MovZeroExtend(R::AL, R::EDX);
		WritePushFromRegister(1);
	}

	void JitGenerator::WriteInterruptEntryStatic(const StaticLocation& location)
	{
		LoadStaticSection(location.variable->GetSection().GetIndex(), R::RDI);
		m_emitter.MovImmediate(static_cast<std::int32_t>(staticSlotOf(location)), R::ESI);
		CallRoutine(impl::routineAddress(&impl::interruptStaticEntry));
	}
}
