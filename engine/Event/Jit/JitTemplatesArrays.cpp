// Machine code of array elements, array constants and constant tables. The
// element index is compared with the count as an unsigned 32-bit number, so
// a negative index is out of range like any other.

#include "engine/Event/Bytecode/ConstantData.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitRoutines.h"
#include "engine/Event/Jit/JitRoutinesCalls.h"

namespace vl::event
{
	namespace
	{
		using R = JitRegister;
		constexpr R kArrayTop = JitGenerator::StackTopRegister;

		// The vector record: buffer address, then the count.
		constexpr std::int32_t kArrayCountOffset = 8;

		std::uint8_t narrowSize(std::uint32_t size) noexcept
		{
			return static_cast<std::uint8_t>(size);
		}
	}

	void JitGenerator::WriteLoadArraySize()
	{
		WritePopToRegister(8);
		m_emitter.Mov(jitMemory(R::RAX, kArrayCountOffset), R::EDX, 4);
		WritePushFromRegister(4);
	}

	void JitGenerator::WriteLoadArrayMaxIndex()
	{
		WritePopToRegister(8);
		m_emitter.Mov(jitMemory(R::RAX, kArrayCountOffset), R::EDX, 4);
		m_emitter.Test(R::EDX, R::EDX, 4);
		Label* filled = m_emitter.NewLabel(0);
		m_emitter.JumpIf(filled, JitCondition::NotEqual);
		WriteRaise(impl::routineAddress(&impl::throwEmptyArrayMaxIndex));
		m_emitter.BindLabel(filled);
		m_emitter.SubImmediate(1, R::EDX, 4);
		WritePushFromRegister(4);
	}

	void JitGenerator::WriteArrayElementAddress(std::uint32_t width)
	{
		// Index in R13D, array record in RAX.
		m_emitter.Compare(jitMemory(R::RAX, kArrayCountOffset), R::R13D, 4);
		Label* inRange = m_emitter.NewLabel(0);
		m_emitter.JumpIf(inRange, JitCondition::Below);
		m_emitter.Mov(R::R13D, R::EDI, 4);
		m_emitter.Mov(jitMemory(R::RAX, kArrayCountOffset), R::ESI, 4);
		WriteRaise(impl::routineAddress(&impl::throwArrayIndexOutOfRange));
		m_emitter.BindLabel(inRange);
		m_emitter.Mov(jitMemory(R::RAX), R::RAX, 8);
		m_emitter.MulImmediate(static_cast<std::int32_t>(width), R::R13, R::R13);
		m_emitter.Add(R::R13, R::RAX, 8);
	}

	void JitGenerator::WriteLoadArrayElement(std::uint32_t width, bool byAddress)
	{
		// The index (held in EDX when pushed right before) and the array are
		// read in place; the element replaces them.
		const bool indexHeld = TakeHeldPush(4).kind == 1;
		EnsureTop();
		const std::int32_t arrayAt = indexHeld ? 0 : 4;
		if (indexHeld)
			m_emitter.WriteBytes("\x89\xD0", 2); // mov eax, edx
		else
			m_emitter.Mov(jitMemory(kArrayTop), R::EAX, 4);
		m_emitter.Mov(jitMemory(kArrayTop, arrayAt), R::RDX, 8);
		m_emitter.Compare(jitMemory(R::RDX, kArrayCountOffset), R::EAX, 4);
		Label* inRange = m_emitter.NewLabel(0);
		m_emitter.JumpIf(inRange, JitCondition::Below);
		m_emitter.Mov(R::EAX, R::EDI, 4);
		m_emitter.Mov(jitMemory(R::RDX, kArrayCountOffset), R::ESI, 4);
		WriteRaise(impl::routineAddress(&impl::throwArrayIndexOutOfRange));
		m_emitter.BindLabel(inRange);
		m_emitter.Mov(jitMemory(R::RDX), R::RDX, 8);
		m_emitter.MulImmediate(static_cast<std::int32_t>(width), R::RAX, R::RAX);
		m_emitter.Add(R::RAX, R::RDX, 8);
		// The element (or its address) is pushed in place of index and array.
		const std::uint32_t popped = static_cast<std::uint32_t>(arrayAt) + 8;
		if (!byAddress && width != 16)
		{
			if (width == 1)
				m_emitter.MovZeroExtend(jitMemory(R::RDX), R::EDX);
			else
				m_emitter.Mov(jitMemory(R::RDX), registerOfSize(R::RDX, narrowSize(width)), narrowSize(width));
		}
		m_emitter.AddImmediate(static_cast<std::int32_t>(popped), kArrayTop, 8);
		m_headroom += popped;
		WritePushFromRegister(byAddress ? 8 : width == 1 ? 4 : width);
	}

	void JitGenerator::WriteStoreArrayElement(std::uint32_t valueSize, std::uint32_t width, const void* store)
	{
		BeginScratch();
		// The value (or the address of a 16-byte value) survives the pops in R12.
		WritePopToRegister(valueSize);
		m_emitter.Mov(R::RAX, R::R12, 8);
		WritePopToRegister(4);
		m_emitter.Mov(R::EAX, R::R13D, 4);
		WritePopToRegister(8);
		WriteArrayElementAddress(width);
		if (store)
		{
			m_emitter.Mov(R::RAX, R::RDI, 8);
			m_emitter.Mov(R::R12, R::RSI, 8);
			CallRoutine(store);
		}
		else if (valueSize == 16)
		{
			m_emitter.Mov(jitMemory(R::R12), R::XMM0, 16);
			m_emitter.Mov(R::XMM0, jitMemory(R::RAX), 16);
		}
		else
			m_emitter.Mov(registerOfSize(R::R12, narrowSize(width)), jitMemory(R::RAX), narrowSize(width));
		EndScratch();
	}

	void JitGenerator::WriteLoadValueTable(const BaseCDataEntry& table, std::uint32_t width, bool byAddress)
	{
		// The index is not tested here: an InspectInRange in front of the load does.
		WritePopToRegister(4);
		m_emitter.MulImmediate(static_cast<std::int32_t>(width), R::RAX, R::RAX);
		m_emitter.MovCDataAddress(table, R::RDX);
		m_emitter.Add(R::RAX, R::RDX, 8);
		if (byAddress)
		{
			WritePushFromRegister(8);
			return;
		}
		if (width == 16)
		{
			WritePushFromRegister(16);
			return;
		}
		if (width == 1)
			m_emitter.MovZeroExtend(jitMemory(R::RDX), R::EDX);
		else
			m_emitter.Mov(jitMemory(R::RDX), registerOfSize(R::RDX, narrowSize(width)), narrowSize(width));
		WritePushFromRegister(width == 1 ? 4 : width);
	}

	void JitGenerator::WriteInspectInRange(std::uint32_t size)
	{
		// The index stays on the stack; compared unsigned, a negative index fails too.
		const JitOperand top = LoadStackTop(kArrayTop);
		m_emitter.Mov(top, R::EAX, 4);
		m_emitter.MovImmediate(static_cast<std::int32_t>(size), R::ESI);
		m_emitter.Compare(R::ESI, R::EAX, 4);
		Label* inRange = m_emitter.NewLabel(0);
		m_emitter.JumpIf(inRange, JitCondition::Below);
		m_emitter.Mov(R::EAX, R::EDI, 4);
		WriteRaise(impl::routineAddress(&impl::throwTableIndexOutOfRange));
		m_emitter.BindLabel(inRange);
	}

	void JitGenerator::WriteSearchTableString(const BaseCDataEntry& table, std::uint8_t count)
	{
		WritePopToRegister(8);
		m_emitter.Mov(R::RAX, R::RDX, 8);
		m_emitter.MovCDataAddress(table, R::RDI);
		m_emitter.MovImmediate(static_cast<std::int32_t>(count), R::ESI);
		CallRoutine(impl::routineAddress(&impl::searchStringTable));
		m_emitter.Mov(R::EAX, R::EDX, 4);
		WritePushFromRegister(4);
	}

	void JitGenerator::WritePushAddressConst(const BaseCDataEntry& entry)
	{
		m_emitter.MovCDataAddress(entry, R::RDX);
		WritePushFromRegister(8);
	}
}
