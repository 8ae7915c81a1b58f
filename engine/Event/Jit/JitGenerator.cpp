#include "engine/Event/Jit/JitGenerator.h"

#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitRoutines.h"

#include <algorithm>

namespace vl::event
{
	namespace
	{
		constexpr std::int32_t kStackOffset = 0;
		constexpr std::int32_t kFrameBaseOffset = 8;
		constexpr std::int32_t kObjectOffset = 16;
		constexpr std::int32_t kStaticSectionsOffset = 40;
		constexpr JitRegister kStackTop = JitGenerator::StackTopRegister;
		constexpr JitRegister kStackLimit = JitGenerator::StackLimitRegister;
		constexpr JitRegister kStackScratch = JitGenerator::StackScratchRegister;
	}

	void JitGenerator::BeginFunction(const IntermediateEntryFrame* entry, std::uint8_t returnKind, std::uint8_t a, std::uint8_t b,
									 std::uint8_t c, std::uint8_t d)
	{
		m_lastInstruction = false;
		m_returnKind = returnKind;
		m_topValid = false;
		m_headroom = 0;
		m_held = {};
		m_emitter.ClearPendingWrite();
		m_emitter.BeginFunction(entry, returnKind, a, b, c, d, 0);
	}

	void JitGenerator::EndFunction()
	{
		// A body that runs off its end leaves with the stack in memory.
		m_emitter.FlushPendingWrite();
		SpillTop();
		m_topValid = false;
		m_emitter.EndFunction();
	}

	void JitGenerator::EnsureTop()
	{
		if (m_topValid)
			return;
		m_emitter.WriteStackTopLoad();
		m_topValid = true;
		m_headroom = 0;
	}

	void JitGenerator::SpillTop()
	{
		if (!m_topValid)
			return;
		m_emitter.NoteExecutionState();
		m_emitter.Mov(jitMemory(JitRegister::RBX, kStackOffset), kStackScratch, 8);
		m_emitter.Mov(kStackTop, jitMemory(kStackScratch), 8);
	}

	void JitGenerator::SyncStackTop()
	{
		SpillTop();
		m_topValid = false;
	}

	void JitGenerator::CallRoutine(const void* routine)
	{
		SpillTop();
		m_emitter.CallAddress(routine);
		m_topValid = false;
	}

	void JitGenerator::CallRoutineKeepingTop(const void* routine)
	{
		const bool valid = m_topValid;
		CallRoutine(routine);
		if (valid)
			EnsureTop();
	}

	void JitGenerator::BindLabel(const Label* label)
	{
		// Every jump to a label of the byte code arrives with the top in R10.
		EnsureTop();
		m_headroom = 0;
		m_emitter.BindLabel(label);
	}

	void JitGenerator::PlaceResumeRecord(const IntermediateEntryFrame* frame)
	{
		// Nothing may stand between a resume label and its record. Code behind
		// the record is entered only by jumps: from re-entry stubs, which read
		// the top, or from the body, which holds it in R10 as at any label.
		m_emitter.PlaceResumeRecord(frame);
		m_emitter.NoteExecutionState();
		m_emitter.GetState().stackTopCached = 1;
		m_topValid = true;
		m_headroom = 0;
	}

	CDataCreationStream& JitGenerator::GetCDataStream() noexcept
	{
		return m_emitter.GetModule().GetCDataStream();
	}

	IntermediateEntryFrame* JitGenerator::QueueFunction(std::u16string name, std::uint8_t flagB, std::uint8_t flagD,
														 std::function<void(JitGenerator&)> emit)
	{
		return m_emitter.GetModule().QueueFunction(std::move(name), flagB, flagD, std::move(emit));
	}

	IntermediateEntryFrame* JitGenerator::GetPlaceholderEntry(const void* key)
	{
		return m_emitter.GetModule().GetPlaceholderEntry(key);
	}

	void JitGenerator::CompileCallFunctor(JitFunctorMember member, const BaseCDataEntry& dataEntry)
	{
		CopyExecutionState(JitRegister::RSI);
		m_emitter.MovCDataAddress(dataEntry, JitRegister::RDI);
		CallRoutine(reinterpret_cast<const void*>(member));
	}

	void JitGenerator::CompileCallFunctorInline(JitFunctorMember member, core::Action<const CDataEvaluationContext&, char*> writer,
												std::uint8_t size)
	{
		CopyExecutionState(JitRegister::RSI);
		m_emitter.LeaInlineData(JitRegister::RDI, writer, size);
		CallRoutine(reinterpret_cast<const void*>(member));
	}

	void JitGenerator::HoldPush(std::uint8_t kind, std::uint8_t size, JitCondition condition, std::uint32_t headroom)
	{
		m_held = {kind, size, condition, headroom};
		m_emitter.SetPendingWrite(&JitGenerator::writeHeldPushOf, this);
	}

	void JitGenerator::writeHeldPushOf(void* generator)
	{
		static_cast<JitGenerator*>(generator)->WriteHeldPush();
	}

	void JitGenerator::WriteHeldPush()
	{
		// The limit was tested when the push was held; this part cannot fail.
		const HeldPush held = m_held;
		m_held = {};
		if (held.kind == 2)
			m_emitter.SetCondition(JitRegister::DL, held.condition);
		const auto slotSize = static_cast<std::uint8_t>(std::max<std::uint32_t>(held.size, 4));
		if (held.size < 4)
			m_emitter.MovZeroExtend(JitRegister::DL, JitRegister::EDX);
		m_emitter.SubImmediate(slotSize, kStackTop, 8);
		m_emitter.Mov(registerOfSize(JitRegister::RDX, slotSize), jitMemory(kStackTop), slotSize);
	}

	JitGenerator::HeldPush JitGenerator::TakeHeldPush(std::uint32_t slotSize)
	{
		const HeldPush held = m_held;
		if (held.kind == 0)
			return {};
		if (std::max<std::uint32_t>(held.size, 4) != slotSize)
		{
			m_emitter.FlushPendingWrite();
			return {};
		}
		m_emitter.ClearPendingWrite();
		m_held = {};
		// The push and its pop cancel; the tested bytes stay free.
		m_headroom = std::max(held.headroom, slotSize);
		return held;
	}

	JitPopResult JitGenerator::WritePopToRegister(std::uint32_t n)
	{
		const std::uint32_t slotSize = std::max<std::uint32_t>(n, 4);
		if (n <= 8)
		{
			const HeldPush held = TakeHeldPush(slotSize);
			const JitRegister target = registerOfSize(JitRegister::RAX, static_cast<std::uint8_t>(slotSize));
			if (held.kind == 2)
			{
				m_emitter.SetCondition(JitRegister::AL, held.condition);
				m_emitter.MovZeroExtend(JitRegister::AL, JitRegister::EAX);
				return {target, false};
			}
			if (held.kind == 1)
			{
				if (held.size < 4 || n < 4)
					m_emitter.MovZeroExtend(JitRegister::DL, JitRegister::EAX);
				else if (slotSize == 8)
					m_emitter.Mov(JitRegister::RDX, JitRegister::RAX);
				else
					m_emitter.WriteBytes("\x89\xD0", 2); // mov eax, edx
				return {target, false};
			}
		}
		else
			m_emitter.FlushPendingWrite();
		EnsureTop();
		const JitOperand top = jitMemory(kStackTop);
		JitPopResult result;
		if (n > 8)
		{
			const JitOperand scratch = AllocateScratch(n);
			m_emitter.Mov(top, JitRegister::XMM0, 16);
			m_emitter.Mov(JitRegister::XMM0, scratch, 16);
			m_emitter.Lea(scratch, JitRegister::RAX);
			result = {scratch, true};
		}
		else
		{
			const JitRegister target = registerOfSize(JitRegister::RAX, static_cast<std::uint8_t>(slotSize));
			if (n < 4)
				m_emitter.MovZeroExtend(top, target);
			else
				m_emitter.Mov(top, target, static_cast<std::uint8_t>(slotSize));
			result = {target, false};
		}
		m_emitter.AddImmediate(static_cast<std::int32_t>(slotSize), kStackTop, 8);
		m_headroom += slotSize;
		return result;
	}

	void JitGenerator::WritePushFromRegister(std::uint32_t n)
	{
		m_emitter.FlushPendingWrite();
		const std::uint32_t slotSize = std::max<std::uint32_t>(n, 4);
		if (n <= 8)
		{
			const std::uint32_t headroom = m_headroom;
			CheckReserve(slotSize);
			HoldPush(1, static_cast<std::uint8_t>(n), JitCondition::Equal, headroom);
			return;
		}
		WriteReserve(slotSize);
		const JitOperand top = jitMemory(kStackTop);
		if (n > 8)
		{
			m_emitter.Mov(jitMemory(JitRegister::RDX), JitRegister::XMM0, 16);
			m_emitter.Mov(JitRegister::XMM0, top, 16);
			return;
		}
		if (n < 4)
			m_emitter.MovZeroExtend(registerOfSize(JitRegister::RDX, static_cast<std::uint8_t>(n)), JitRegister::EDX);
		m_emitter.Mov(registerOfSize(JitRegister::RDX, static_cast<std::uint8_t>(slotSize)), top, static_cast<std::uint8_t>(slotSize));
	}

	void JitGenerator::WriteReserve(std::uint32_t size)
	{
		m_emitter.FlushPendingWrite();
		CheckReserve(size);
		m_emitter.SubImmediate(static_cast<std::int32_t>(size), kStackTop, 8);
	}

	void JitGenerator::CheckReserve(std::uint32_t size)
	{
		EnsureTop();
		if (m_headroom >= size)
		{
			m_headroom -= size;
			return;
		}
		// The new top is tested against the stack's lower limit before
		// anything is written: an overflow leaves the stack as it was.
		m_headroom = 0;
		m_emitter.Lea(jitMemory(kStackTop, -static_cast<std::int32_t>(size)), kStackScratch);
		m_emitter.Compare(kStackLimit, kStackScratch, 8);
		Label* fits = m_emitter.NewLabel(0);
		m_emitter.JumpIf(fits, JitCondition::AboveEqual);
		WriteRaise(reinterpret_cast<const void*>(&impl::raiseStackOverflow));
		m_emitter.BindLabel(fits);
	}

	void JitGenerator::WriteRaise(const void* routine)
	{
		// The routine only returns by throwing: R10 stays as it is for the
		// code behind, which the other path of a branch reaches.
		SpillTop();
		m_emitter.CallAddress(routine);
	}

	JitOperand JitGenerator::ResolveLocation(const TargetLocation& location, JitRegister reg)
	{
		const TargetLocation::Storage& storage = location.GetStorage();
		switch (storage.index())
		{
		case 0:
			LoadFrameBase(reg);
			return jitMemory(reg, -std::get<LocalLocation>(storage).GetOffset());
		case 1:
			WritePopToRegister(8);
			if (reg != JitRegister::RAX)
				m_emitter.Mov(JitRegister::RAX, reg);
			return jitMemory(reg, static_cast<std::int32_t>(std::get<IndirectLocation>(storage).offset));
		case 2:
			LoadObject(reg);
			return jitMemory(reg, static_cast<std::int32_t>(std::get<ThisLocation>(storage).offset));
		case 3:
		{
			const StaticLocation& place = std::get<StaticLocation>(storage);
			LoadStaticSection(place.variable->GetSection().GetIndex(), reg);
			return jitMemory(reg, static_cast<std::int32_t>(place.variable->GetOffset() + place.offset));
		}
		default:
			throw std::bad_variant_access();
		}
	}

	void JitGenerator::CopyExecutionState(JitRegister reg)
	{
		m_emitter.NoteExecutionState();
		m_emitter.Mov(JitRegister::RBX, reg);
	}

	void JitGenerator::LoadStackHolder(JitRegister reg)
	{
		m_emitter.NoteExecutionState();
		m_emitter.Mov(jitMemory(JitRegister::RBX, kStackOffset), reg, 8);
	}

	JitOperand JitGenerator::LoadStackTop(JitRegister reg)
	{
		EnsureTop();
		if (reg != kStackTop)
			m_emitter.Mov(kStackTop, reg);
		return jitMemory(reg);
	}

	void JitGenerator::LoadFrameBase(JitRegister reg)
	{
		m_emitter.NoteExecutionState();
		m_emitter.Mov(jitMemory(JitRegister::RBX, kFrameBaseOffset), reg, 8);
	}

	void JitGenerator::StoreFrameBase(JitRegister reg)
	{
		m_emitter.NoteExecutionState();
		m_emitter.Mov(reg, jitMemory(JitRegister::RBX, kFrameBaseOffset), 8);
	}

	void JitGenerator::SetFrameToStackTop()
	{
		EnsureTop();
		StoreFrameBase(kStackTop);
	}

	void JitGenerator::LoadObject(JitRegister reg)
	{
		m_emitter.NoteExecutionState();
		m_emitter.Mov(jitMemory(JitRegister::RBX, kObjectOffset), reg, 8);
	}

	void JitGenerator::LoadStaticSection(std::uint32_t index, JitRegister reg)
	{
		m_emitter.NoteExecutionState();
		m_emitter.Mov(jitMemory(JitRegister::RBX, kStaticSectionsOffset), reg, 8);
		m_emitter.Mov(jitMemory(reg, static_cast<std::int32_t>(index * 8)), reg, 8);
		// A section that is not loaded is a script error, not a read through null.
		m_emitter.Test(reg, reg, 8);
		Label* loaded = m_emitter.NewLabel(0);
		m_emitter.JumpIf(loaded, JitCondition::NotEqual);
		m_emitter.MovImmediate(static_cast<std::int32_t>(index), JitRegister::EDI);
		WriteRaise(reinterpret_cast<const void*>(&impl::throwEmptyStaticSection));
		m_emitter.BindLabel(loaded);
	}

	namespace impl
	{
		void compileJITCallFunctor(JitGenerator& generator, JitFunctorMember member, const BaseCDataEntry& dataEntry)
		{
			generator.CompileCallFunctor(member, dataEntry);
		}

		void compileJITCallFunctorInline(JitGenerator& generator, JitFunctorMember member,
										 core::Action<const CDataEvaluationContext&, char*> writer, std::uint8_t size)
		{
			generator.CompileCallFunctorInline(member, writer, size);
		}

		CDataCreationStream& getCDataFromJitGenerator(JitGenerator& generator)
		{
			return generator.GetCDataStream();
		}
	}
}
