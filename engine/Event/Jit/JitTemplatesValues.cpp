// Machine code of the constant, stack, frame and location instructions:
// values move between the script stack and their places through RAX and
// RDX; 16-byte values travel by address.

#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitRoutines.h"
#include "engine/Event/Runtime/ExecutionState.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vl::event
{
	namespace
	{
		using R = JitRegister;
		constexpr R kValuesTop = JitGenerator::StackTopRegister;

		JitOperand stateField(std::size_t offset)
		{
			return jitMemory(R::RBX, static_cast<std::int32_t>(offset));
		}

		// Values take at least one 4-byte slot.
		std::uint32_t slotOf(std::uint32_t size)
		{
			return std::max<std::uint32_t>(size, 4);
		}

		TargetLocation asTargetLocation(const TargetVariableLocation& location)
		{
			return std::visit([](const auto& place) { return TargetLocation(place); }, location.GetStorage());
		}
	}

	void JitGenerator::WritePushConstant32(std::uint32_t value)
	{
		m_emitter.MovImmediate(static_cast<std::int32_t>(value), R::EDX);
		WritePushFromRegister(4);
	}

	void JitGenerator::WritePushConstantFloat(float value)
	{
		std::uint32_t bits;
		std::memcpy(&bits, &value, 4);
		WritePushConstant32(bits);
	}

	void JitGenerator::WritePushConstant64(std::uint64_t value)
	{
		m_emitter.MovImmediate(static_cast<std::int64_t>(value), R::RDX);
		WritePushFromRegister(8);
	}

	void JitGenerator::WritePushConstant128(const uint128_t& value)
	{
		m_emitter.Lea(jitMemory(R::RIP, -1), R::RDX);
		const std::uint64_t words[2] = {value.low, value.high};
		m_emitter.PlaceLiteral(words, 16);
		WritePushFromRegister(16);
	}

	void JitGenerator::WritePushAddress(const CallableAddress& callable)
	{
		// mov rdx, imm64: the callable's address is written when the module is finished.
		m_emitter.MovImmediate(std::int64_t(-1), R::RDX);
		m_emitter.GetRecord().vCallables.PushBack(
			{m_emitter.GetCodeOffset() - 8, &callable, 0, static_cast<std::uint8_t>(callable.CanYield() ? 1 : 0)});
		WritePushFromRegister(8);
	}

	void JitGenerator::WritePop(std::uint32_t size)
	{
		// A value pushed right before is simply not written.
		if (TakeHeldPush(slotOf(size)).kind != 0)
			return;
		EnsureTop();
		m_emitter.AddImmediate(static_cast<std::int32_t>(slotOf(size)), kValuesTop, 8);
		m_headroom += slotOf(size);
	}

	void JitGenerator::WriteDup(std::uint32_t size)
	{
		if (size > 4 && size != 8 && size != 16)
		{
			LoadStackHolder(R::RDI);
			m_emitter.MovImmediate(static_cast<std::int32_t>(size), R::ESI);
			CallRoutine(reinterpret_cast<const void*>(&impl::duplicateStackTop));
			return;
		}
		if (size != 16 && m_held.kind != 0 && slotOf(m_held.size) == slotOf(size))
		{
			// The value pushed right before is still in RDX once its push is written.
			m_emitter.FlushPendingWrite();
			WritePushFromRegister(slotOf(size));
			return;
		}
		if (size != 16)
		{
			const auto width = static_cast<std::uint8_t>(slotOf(size));
			m_emitter.Mov(LoadStackTop(kValuesTop), registerOfSize(R::RDX, width), width);
		}
		else
			LoadStackTop(R::RDX);
		WritePushFromRegister(slotOf(size));
	}

	void JitGenerator::WriteAddSpace(std::uint32_t size)
	{
		WriteReserve(slotOf(size));
	}

	void JitGenerator::WriteCopyDwordToTop(std::uint8_t distance)
	{
		LoadStackTop(kValuesTop);
		m_emitter.Mov(jitMemory(kValuesTop, distance), R::RDX, 8);
		WritePushFromRegister(8);
	}

	void JitGenerator::WriteMoveDwordToTop(std::uint8_t distance)
	{
		if (distance == 0)
			return;
		LoadStackTop(R::RCX);
		m_emitter.Mov(jitMemory(R::RCX, distance), R::RDX, 8);
		// The bytes above the value move 8 bytes deeper, highest first, so
		// that no byte is overwritten before it was read.
		std::int32_t offset = distance;
		for (; offset >= 4; offset -= 4)
		{
			m_emitter.Mov(jitMemory(R::RCX, offset - 4), R::EAX, 4);
			m_emitter.Mov(R::EAX, jitMemory(R::RCX, offset + 4), 4);
		}
		for (; offset >= 1; offset -= 1)
		{
			m_emitter.Mov(jitMemory(R::RCX, offset - 1), R::AL, 1);
			m_emitter.Mov(R::AL, jitMemory(R::RCX, offset + 7), 1);
		}
		m_emitter.Mov(R::RDX, jitMemory(R::RCX), 8);
	}

	void JitGenerator::WriteSwap(std::uint32_t size)
	{
		const auto width = static_cast<std::uint8_t>(size);
		const JitRegister first = registerOfSize(R::RAX, width);
		const JitRegister second = registerOfSize(R::RDX, width);
		LoadStackTop(R::RCX);
		m_emitter.Mov(jitMemory(R::RCX), first, width);
		m_emitter.Mov(jitMemory(R::RCX, static_cast<std::int32_t>(size)), second, width);
		m_emitter.Mov(second, jitMemory(R::RCX), width);
		m_emitter.Mov(first, jitMemory(R::RCX, static_cast<std::int32_t>(size)), width);
	}

	void JitGenerator::WriteNoOp()
	{
		m_emitter.Nop();
	}

	void JitGenerator::WriteSetFrame()
	{
		LoadFrameBase(R::RDX);
		WritePushFromRegister(8);
		// The new top is the saved frame base's slot.
		StoreFrameBase(kValuesTop);
	}

	void JitGenerator::WriteRestoreFrame()
	{
		WritePopToRegister(8);
		StoreFrameBase(R::RAX);
	}

	void JitGenerator::WriteLoadThis()
	{
		LoadObject(R::RDX);
		WritePushFromRegister(8);
	}

	void JitGenerator::WriteStoreThis()
	{
		WritePopToRegister(8);
		m_emitter.NoteExecutionState();
		m_emitter.Mov(R::RAX, stateField(offsetof(ExecutionState, pThis)), 8);
	}

	void JitGenerator::WriteSwapThis()
	{
		LoadStackTop(R::RAX);
		LoadObject(R::RCX);
		m_emitter.Mov(jitMemory(R::RAX), R::RDX, 8);
		m_emitter.Mov(R::RCX, jitMemory(R::RAX), 8);
		m_emitter.Mov(R::RDX, stateField(offsetof(ExecutionState, pThis)), 8);
	}

	void JitGenerator::WriteLoadDt()
	{
		m_emitter.NoteExecutionState();
		m_emitter.Mov(stateField(offsetof(ExecutionState, dt)), R::EDX, 4);
		WritePushFromRegister(4);
	}

	void JitGenerator::WriteRead(std::uint32_t width)
	{
		if (width == 8)
		{
			LoadStackTop(R::RDX);
			m_emitter.Mov(jitMemory(R::RDX), R::RAX, 8);
			m_emitter.Mov(jitMemory(R::RAX), R::RAX, 8);
			m_emitter.Mov(R::RAX, jitMemory(R::RDX), 8);
			return;
		}
		// The address is popped and the value pushed in its place: a byte or
		// word fits into the popped slot, so only the wider value tests the
		// limit (for the 8 bytes it needs beyond it).
		WritePopToRegister(8);
		if (width == 16)
		{
			m_emitter.Mov(R::RAX, R::RDX);
			WritePushFromRegister(16);
			return;
		}
		if (width == 1)
			m_emitter.MovZeroExtend(jitMemory(R::RAX), R::EDX);
		else
			m_emitter.Mov(jitMemory(R::RAX), R::EDX, 4);
		WritePushFromRegister(4);
	}

	void JitGenerator::WriteCopyValue(std::uint32_t width)
	{
		BeginScratch();
		WritePopToRegister(width);
		// RDX keeps the value (or its address) while the destination is popped.
		m_emitter.Mov(R::RAX, R::RDX);
		WritePopToRegister(8);
		if (width == 16)
		{
			m_emitter.Mov(jitMemory(R::RDX), R::XMM0, 16);
			m_emitter.Mov(R::XMM0, jitMemory(R::RAX), 16);
		}
		else
			m_emitter.Mov(registerOfSize(R::RDX, static_cast<std::uint8_t>(width)), jitMemory(R::RAX), static_cast<std::uint8_t>(width));
		EndScratch();
	}

	void JitGenerator::WriteLoadValue(const TargetLocation& location, std::uint32_t width)
	{
		const JitOperand place = ResolveLocation(location, R::RAX);
		if (width == 255 || width == 16)
			m_emitter.Lea(place, R::RDX);
		else if (width == 1)
			m_emitter.MovZeroExtend(place, R::EDX);
		else
			m_emitter.Mov(place, registerOfSize(R::RDX, static_cast<std::uint8_t>(width)), static_cast<std::uint8_t>(width));
		WritePushFromRegister(width == 255 ? 8 : width == 1 ? 4 : width);
	}

	void JitGenerator::WriteStoreValue(const TargetLocation& location, std::uint32_t width)
	{
		BeginScratch();
		WritePopToRegister(width);
		m_emitter.Mov(R::RAX, R::RDX);
		const JitOperand place = ResolveLocation(location, R::RAX);
		if (width == 16)
		{
			m_emitter.Mov(jitMemory(R::RDX), R::XMM0, 16);
			m_emitter.Mov(R::XMM0, place, 16);
		}
		else
			m_emitter.Mov(registerOfSize(R::RDX, static_cast<std::uint8_t>(width)), place, static_cast<std::uint8_t>(width));
		EndScratch();
	}

	void JitGenerator::WriteInitValue(const TargetVariableLocation& location, std::uint32_t width)
	{
		const JitOperand place = ResolveLocation(asTargetLocation(location), R::RAX);
		if (width == 16)
			m_emitter.MovImmediate128(0, 0, place);
		else
			m_emitter.MovImmediate(std::int64_t(0), place, static_cast<std::uint8_t>(width));
	}
}
