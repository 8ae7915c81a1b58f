#include "engine/Event/Jit/JitEmitter.h"

#include "engine/Event/Jit/JitModule.h"

#include <cstring>
#include <stdexcept>

namespace vl::event
{
	namespace
	{
		constexpr std::uint8_t kAnySize = impl::JitEmitter::RegisterSize;
	}

	JitRegisterEncoding getRegisterEncoding(JitRegister reg) noexcept
	{
		// {class, low three bits} of the ids in order; sizes follow from the id ranges.
		static constexpr std::uint8_t table[][2] = {
			{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 5}, {0, 4}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {0, 7}, {0, 6},
			{0, 0}, {0, 3}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 4}, {1, 5}, {0, 7}, {0, 6},
			{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 4}, {1, 5},
		};
		const auto id = static_cast<std::uint8_t>(reg);
		if (id >= static_cast<std::uint8_t>(JitRegister::XMM0))
		{
			const std::uint8_t index = id - static_cast<std::uint8_t>(JitRegister::XMM0);
			return {2, static_cast<std::uint8_t>(index > 2 ? 2 : index), 16};
		}
		const std::uint8_t size = id < static_cast<std::uint8_t>(JitRegister::EAX) ? 8 : id < static_cast<std::uint8_t>(JitRegister::AL) ? 4 : 1;
		return {table[id][0], table[id][1], size};
	}

	JitRegister registerOfSize(JitRegister base, std::uint8_t size) noexcept
	{
		struct Forms
		{
			JitRegister base, dword, byte;
		};
		static constexpr Forms forms[] = {
			{JitRegister::RAX, JitRegister::EAX, JitRegister::AL},	 {JitRegister::RCX, JitRegister::ECX, JitRegister::CL},
			{JitRegister::RDX, JitRegister::EDX, JitRegister::DL},	 {JitRegister::RBX, JitRegister::EBX, JitRegister::BL},
			{JitRegister::R8, JitRegister::R8D, JitRegister::R8B},	 {JitRegister::R9, JitRegister::R9D, JitRegister::R9B},
			{JitRegister::R12, JitRegister::R12D, JitRegister::R12B}, {JitRegister::RDI, JitRegister::EDI, JitRegister::EDI},
			{JitRegister::RSI, JitRegister::ESI, JitRegister::ESI},
		};
		Forms chosen{JitRegister::R13, JitRegister::R13D, JitRegister::R13B};
		for (const Forms& candidate : forms)
			if (candidate.base == base)
				chosen = candidate;
		return size == 1 ? chosen.byte : size == 4 ? chosen.dword : chosen.base;
	}

	std::uint8_t getConditionCode(JitCondition condition) noexcept
	{
		static constexpr std::uint8_t codes[] = {4, 5, 15, 13, 12, 14, 4, 5, 7, 3, 2, 6};
		const auto index = static_cast<std::uint8_t>(condition);
		return codes[index > 11 ? 11 : index];
	}
}

namespace vl::event::impl
{
	namespace
	{
		[[noreturn]] void unsupported(const char* operation)
		{
			throw std::logic_error(std::string("unsupported operand form for ") + operation);
		}

		JitRegisterEncoding extension(std::uint8_t digit)
		{
			return {0, digit, 0};
		}

		bool isXmm(JitOperand operand)
		{
			return getRegisterEncoding(operand.reg).registerClass == 2;
		}

		bool isGeneralRegister(JitOperand operand)
		{
			return operand.IsRegister() && !isXmm(operand);
		}

		std::uint8_t sizeOf(JitOperand operand, std::uint8_t size)
		{
			return size == kAnySize ? getRegisterEncoding(operand.reg).size : size;
		}

		bool fitsImm8(std::int64_t value)
		{
			return value >= -128 && value <= 127;
		}
	}

	std::uint32_t JitEmitter::GetCodeOffset() const noexcept
	{
		return m_pModule->GetBlock()->GetSize();
	}

	JitFunctionRecord& JitEmitter::GetRecord()
	{
		return m_pModule->GetFunctions()[m_state->record];
	}

	void JitEmitter::WriteByte(std::uint8_t value)
	{
		FlushPendingWrite();
		*m_pModule->GetBlock()->Allocate(1) = static_cast<char>(value);
	}

	void JitEmitter::WriteImm32(std::int32_t value)
	{
		FlushPendingWrite();
		std::memcpy(m_pModule->GetBlock()->Allocate(4), &value, 4);
	}

	void JitEmitter::WriteImm64(std::uint64_t value)
	{
		FlushPendingWrite();
		std::memcpy(m_pModule->GetBlock()->Allocate(8), &value, 8);
	}

	void JitEmitter::WriteBytes(const void* bytes, std::uint32_t size)
	{
		FlushPendingWrite();
		std::memcpy(m_pModule->GetBlock()->Allocate(size), bytes, size);
	}

	void JitEmitter::NoteRegister(JitOperand operand) noexcept
	{
		if (!m_state || !operand.IsRegister())
			return;
		switch (operand.reg)
		{
		case JitRegister::R12:
		case JitRegister::R12D:
		case JitRegister::R12B:
			m_state->layout.r12 = 1;
			break;
		case JitRegister::R13:
		case JitRegister::R13D:
		case JitRegister::R13B:
			m_state->layout.r13 = 1;
			break;
		default:
			break;
		}
	}

	void JitEmitter::NoteExecutionState() noexcept
	{
		if (m_state)
			m_state->layout.rbx = 1;
	}

	void JitEmitter::WriteStackTopLoad()
	{
		NoteExecutionState();
		if (m_state)
			m_state->stackTopCached = 1;
		Mov(jitMemory(JitRegister::RBX), JitRegister::R11, 8);
		Mov(jitMemory(JitRegister::R11), JitRegister::R10, 8);
		Mov(jitMemory(JitRegister::R11, 8), JitRegister::R11, 8);
	}

	void JitEmitter::WriteInstruction(std::uint8_t prefix, bool rexW, JitRegisterEncoding reg, JitOperand rm, const std::uint8_t* opcode,
									  std::uint32_t opcodeSize)
	{
		const JitRegisterEncoding base = getRegisterEncoding(rm.reg);
		if (prefix)
			WriteByte(prefix);
		const std::uint8_t rex = (rexW ? 8 : 0) | (reg.registerClass == 1 ? 4 : 0) | (base.registerClass == 1 ? 1 : 0);
		if (rex)
			WriteByte(0x40 | rex);
		WriteBytes(opcode, opcodeSize);
		const std::uint8_t regField = static_cast<std::uint8_t>(reg.low3 << 3);
		if (rm.IsRegister())
		{
			WriteByte(0xC0 | regField | base.low3);
			return;
		}
		if (rm.reg == JitRegister::RIP)
		{
			// RIP-relative: mod 00 with rm 101, always a 32-bit displacement.
			WriteByte(regField | 5);
			WriteImm32(rm.displacement);
			return;
		}
		// rm 100 (RSP, R12) needs a SIB byte; rm 101 (R13) with mod 00 would
		// mean RIP-relative, so a zero displacement is written as disp8.
		const bool sib = base.low3 == 4;
		const std::int32_t displacement = rm.displacement;
		const std::uint8_t mod = displacement == 0 && base.low3 != 5 ? 0x00 : fitsImm8(displacement) ? 0x40 : 0x80;
		WriteByte(mod | regField | base.low3);
		if (sib)
			WriteByte(0x24);
		if (mod == 0x40)
			WriteByte(static_cast<std::uint8_t>(displacement));
		else if (mod == 0x80)
			WriteImm32(displacement);
	}

	void JitEmitter::Mov(JitOperand src, JitOperand dst, std::uint8_t size)
	{
		NoteRegister(src);
		NoteRegister(dst);
		const JitRegisterEncoding s = getRegisterEncoding(src.reg);
		const JitRegisterEncoding d = getRegisterEncoding(dst.reg);
		if (src.IsRegister() && dst.IsRegister())
		{
			if (isGeneralRegister(src) && isGeneralRegister(dst))
				WriteInstruction(0, true, s, dst, {0x89});
			else if (isGeneralRegister(src))
				WriteInstruction(0x66, false, d, src, {0x0F, 0x6E});
			else if (isXmm(dst))
				WriteInstruction(0xF3, false, d, src, {0x0F, 0x10});
			else
				unsupported("Mov");
		}
		else if (dst.IsRegister())
		{
			if (isXmm(dst))
				WriteInstruction(0xF3, false, d, src, {0x0F, static_cast<std::uint8_t>(size == 4 ? 0x10 : 0x6F)});
			else
			{
				const std::uint8_t width = sizeOf(dst, size);
				WriteInstruction(0, width == 8, d, src, {static_cast<std::uint8_t>(width == 1 ? 0x8A : 0x8B)});
			}
		}
		else if (src.IsRegister())
		{
			if (isXmm(src))
			{
				if (sizeOf(src, size) == 16)
					WriteInstruction(0, false, s, dst, {0x0F, 0x11});
				else
					WriteInstruction(0x66, false, s, dst, {0x0F, 0x7E});
			}
			else
			{
				const std::uint8_t width = sizeOf(src, size);
				WriteInstruction(0, width == 8, s, dst, {static_cast<std::uint8_t>(width == 1 ? 0x88 : 0x89)});
			}
		}
		else
			unsupported("Mov");
	}

	void JitEmitter::MovImmediate(std::int64_t value, JitOperand dst, std::uint8_t size)
	{
		NoteRegister(dst);
		const JitRegisterEncoding d = getRegisterEncoding(dst.reg);
		const bool fitsSignExtended = value >= 0 && value <= 0x7fffffff;
		if (dst.IsRegister())
		{
			if (value == 0)
			{
				Xor(dst, dst);
				return;
			}
			if (d.registerClass == 2)
				unsupported("MovImmediate");
			if (d.size == 8 && fitsSignExtended)
			{
				WriteInstruction(0, true, extension(0), dst, {0xC7});
				WriteImm32(static_cast<std::int32_t>(value));
				return;
			}
			const std::uint8_t rex = (d.size == 8 ? 8 : 0) | d.registerClass;
			if (rex)
				WriteByte(0x40 | rex);
			if (d.size == 1)
			{
				WriteByte(0xB0 + d.low3);
				WriteByte(static_cast<std::uint8_t>(value));
			}
			else if (d.size == 4)
			{
				WriteByte(0xB8 + d.low3);
				WriteImm32(static_cast<std::int32_t>(value));
			}
			else
			{
				WriteByte(0xB8 + d.low3);
				WriteImm64(static_cast<std::uint64_t>(value));
			}
			return;
		}
		switch (size)
		{
		case 1:
			WriteInstruction(0, false, extension(0), dst, {0xC6});
			WriteByte(static_cast<std::uint8_t>(value));
			break;
		case 4:
			WriteInstruction(0, false, extension(0), dst, {0xC7});
			WriteImm32(static_cast<std::int32_t>(value));
			break;
		case 8:
			if (fitsSignExtended)
			{
				WriteInstruction(0, true, extension(0), dst, {0xC7});
				WriteImm32(static_cast<std::int32_t>(value));
			}
			else
			{
				// No 64-bit immediate store exists: through RDX, which is clobbered.
				MovImmediate(value, JitRegister::RDX);
				Mov(JitRegister::RDX, dst, 8);
			}
			break;
		default:
			unsupported("MovImmediate");
		}
	}

	void JitEmitter::MovImmediate(float value, JitOperand dst)
	{
		std::uint32_t bits = 0;
		std::memcpy(&bits, &value, 4);
		if (!isXmm(dst) || !dst.IsRegister())
			unsupported("MovImmediate");
		if (bits == 0)
		{
			Xor(dst, dst);
			return;
		}
		WriteInstruction(0xF3, false, getRegisterEncoding(dst.reg), jitMemory(JitRegister::RIP, -1), {0x0F, 0x10});
		const std::uint64_t literal = bits;
		PlaceLiteral(&literal, 8);
	}

	void JitEmitter::MovImmediate128(std::uint64_t low, std::uint64_t high, JitOperand dst)
	{
		if (low == 0 && high == 0)
		{
			if (dst.IsRegister())
				Xor(dst, dst);
			else
			{
				Xor(JitRegister::XMM0, JitRegister::XMM0);
				Mov(JitRegister::XMM0, dst, 16);
			}
			return;
		}
		if (dst.IsRegister())
			unsupported("MovImmediate128");
		MovImmediate(static_cast<std::int64_t>(low), dst, 8);
		MovImmediate(static_cast<std::int64_t>(high), jitMemory(dst.reg, dst.displacement + 8), 8);
	}

	void JitEmitter::MovZeroExtend(JitOperand src, JitOperand dst)
	{
		NoteRegister(src);
		NoteRegister(dst);
		const JitRegisterEncoding d = getRegisterEncoding(dst.reg);
		WriteInstruction(0, d.size == 8, d, src, {0x0F, 0xB6});
	}

	void JitEmitter::Lea(JitOperand src, JitOperand dst)
	{
		NoteRegister(dst);
		if (src.IsRegister())
			unsupported("Lea");
		WriteInstruction(0, true, getRegisterEncoding(dst.reg), src, {0x8D});
	}

	void JitEmitter::LeaPastCode(JitOperand dst, sys::FunctionRef<void()> emit)
	{
		Lea(jitMemory(JitRegister::RIP, 0x7f), dst);
		const std::uint32_t start = GetCodeOffset();
		emit();
		const std::uint32_t length = GetCodeOffset() - start;
		if (length > 255)
			unsupported("LeaPastCode");
		*m_pModule->GetBlock()->GetData(start - 4) = static_cast<char>(length);
	}

	void JitEmitter::WriteArithmetic(std::uint8_t opcode, JitOperand src, JitOperand dst, std::uint8_t size)
	{
		NoteRegister(src);
		NoteRegister(dst);
		if (!isGeneralRegister(src))
			unsupported("arithmetic");
		const std::uint8_t width = sizeOf(src, size);
		WriteInstruction(0, width == 8, getRegisterEncoding(src.reg), dst, {static_cast<std::uint8_t>(width == 1 ? opcode - 1 : opcode)});
	}

	void JitEmitter::Add(JitOperand src, JitOperand dst, std::uint8_t size)
	{
		if (isXmm(src) && isXmm(dst))
			WriteInstruction(0xF3, false, getRegisterEncoding(dst.reg), src, {0x0F, 0x58});
		else
			WriteArithmetic(0x01, src, dst, size);
	}

	void JitEmitter::Sub(JitOperand src, JitOperand dst, std::uint8_t size)
	{
		if (isXmm(src) && isXmm(dst))
			WriteInstruction(0xF3, false, getRegisterEncoding(dst.reg), src, {0x0F, 0x5C});
		else
			WriteArithmetic(0x29, src, dst, size);
	}

	void JitEmitter::WriteArithmeticImmediate(std::uint8_t digit, std::int32_t value, JitOperand dst, std::uint8_t size)
	{
		NoteRegister(dst);
		const std::uint8_t width = sizeOf(dst, size);
		if (width == 1)
		{
			WriteInstruction(0, false, extension(digit), dst, {0x80});
			WriteByte(static_cast<std::uint8_t>(value));
		}
		else if (fitsImm8(value))
		{
			WriteInstruction(0, width == 8, extension(digit), dst, {0x83});
			WriteByte(static_cast<std::uint8_t>(value));
		}
		else
		{
			WriteInstruction(0, width == 8, extension(digit), dst, {0x81});
			WriteImm32(value);
		}
	}

	void JitEmitter::AddImmediate(std::int32_t value, JitOperand dst, std::uint8_t size)
	{
		WriteArithmeticImmediate(0, value, dst, size);
	}

	void JitEmitter::SubImmediate(std::int32_t value, JitOperand dst, std::uint8_t size)
	{
		WriteArithmeticImmediate(5, value, dst, size);
	}

	void JitEmitter::Mul(JitOperand src, JitOperand dst, std::uint8_t size)
	{
		NoteRegister(dst);
		const JitRegisterEncoding d = getRegisterEncoding(dst.reg);
		if (isXmm(src) && isXmm(dst))
			WriteInstruction(0xF3, false, d, src, {0x0F, 0x59});
		else if (src.IsMemory() && isGeneralRegister(dst))
			WriteInstruction(0, sizeOf(dst, size) == 8, d, src, {0x0F, 0xAF});
		else
			unsupported("Mul");
	}

	void JitEmitter::MulImmediate(std::int32_t value, JitOperand src, JitOperand dst)
	{
		if (value == 1)
		{
			if (!(src == dst))
				Mov(src, dst);
			return;
		}
		NoteRegister(src);
		NoteRegister(dst);
		const JitRegisterEncoding d = getRegisterEncoding(dst.reg);
		if (fitsImm8(value))
		{
			WriteInstruction(0, d.size == 8, d, src, {0x6B});
			WriteByte(static_cast<std::uint8_t>(value));
		}
		else
		{
			WriteInstruction(0, d.size == 8, d, src, {0x69});
			WriteImm32(value);
		}
	}

	void JitEmitter::SignedDivide(JitOperand src, std::uint8_t size)
	{
		NoteRegister(src);
		WriteInstruction(0, sizeOf(src, size) == 8, extension(7), src, {0xF7});
	}

	void JitEmitter::SignExtendEax()
	{
		WriteByte(0x99);
	}

	void JitEmitter::DivScalar(JitOperand src, JitOperand dst)
	{
		WriteInstruction(0xF3, false, getRegisterEncoding(dst.reg), src, {0x0F, 0x5E});
	}

	void JitEmitter::Xor(JitOperand src, JitOperand dst, std::uint8_t size)
	{
		if (isXmm(src) && isXmm(dst))
			WriteInstruction(0x66, false, getRegisterEncoding(dst.reg), src, {0x0F, 0xEF});
		else
			WriteArithmetic(0x31, src, dst, size);
	}

	void JitEmitter::XorImmediate(std::uint32_t value, JitOperand dst)
	{
		NoteRegister(dst);
		if (dst.IsRegister() && dst.reg == JitRegister::AL && value <= 255)
		{
			WriteByte(0x34);
			WriteByte(static_cast<std::uint8_t>(value));
		}
		else if (dst.IsRegister() && (dst.reg == JitRegister::EAX || dst.reg == JitRegister::RAX) && value > 255)
		{
			if (dst.reg == JitRegister::RAX)
				WriteByte(0x48);
			WriteByte(0x35);
			WriteImm32(static_cast<std::int32_t>(value));
		}
		else
			WriteArithmeticImmediate(6, static_cast<std::int32_t>(value), dst, kAnySize);
	}

	void JitEmitter::Test(JitOperand src, JitOperand dst, std::uint8_t size)
	{
		if (isXmm(src) && isXmm(dst))
		{
			WriteInstruction(0x66, false, getRegisterEncoding(dst.reg), src, {0x0F, 0x38, 0x17});
			return;
		}
		WriteArithmetic(0x85, src, dst, size);
	}

	void JitEmitter::Compare(JitOperand src, JitOperand dst, std::uint8_t size)
	{
		NoteRegister(src);
		NoteRegister(dst);
		if (isXmm(src) && isXmm(dst))
			WriteInstruction(0, false, getRegisterEncoding(dst.reg), src, {0x0F, 0x2F});
		else if (src.IsMemory() && isGeneralRegister(dst))
		{
			const std::uint8_t width = sizeOf(dst, size);
			WriteInstruction(0, width == 8, getRegisterEncoding(dst.reg), src, {static_cast<std::uint8_t>(width == 1 ? 0x3A : 0x3B)});
		}
		else if (isGeneralRegister(src) && isGeneralRegister(dst))
			WriteArithmetic(0x39, src, dst, size);
		else
			unsupported("Compare");
	}

	void JitEmitter::SetCondition(JitOperand dst, JitCondition condition)
	{
		NoteRegister(dst);
		WriteInstruction(0, false, extension(0), dst, {0x0F, static_cast<std::uint8_t>(0x90 + getConditionCode(condition))});
	}

	void JitEmitter::ConvertIntToFloat(JitOperand src, JitOperand dst)
	{
		if (src.IsRegister())
			unsupported("ConvertIntToFloat");
		WriteInstruction(0xF3, false, getRegisterEncoding(dst.reg), src, {0x0F, 0x2A});
	}

	void JitEmitter::ConvertFloatToInt(JitOperand src, JitOperand dst)
	{
		NoteRegister(dst);
		const std::uint8_t size = getRegisterEncoding(dst.reg).size;
		if (size != 8 && size != 4)
			unsupported("ConvertFloatToInt");
		// The 4-byte form gives 0x80000000 for NaN and values outside the Int range.
		WriteInstruction(0xF3, size == 8, getRegisterEncoding(dst.reg), src, {0x0F, 0x2C});
	}

	void JitEmitter::PushRegister(JitRegister reg)
	{
		NoteRegister(reg);
		const JitRegisterEncoding r = getRegisterEncoding(reg);
		if (r.registerClass == 1)
			WriteByte(0x41);
		WriteByte(0x50 + r.low3);
	}

	void JitEmitter::PopRegister(JitRegister reg)
	{
		NoteRegister(reg);
		const JitRegisterEncoding r = getRegisterEncoding(reg);
		if (r.registerClass == 1)
			WriteByte(0x41);
		WriteByte(0x58 + r.low3);
	}

	void JitEmitter::Nop()
	{
		WriteByte(0x90);
	}

	void JitEmitter::Return()
	{
		WriteByte(0xC3);
	}

	void JitEmitter::JumpToOperand(JitOperand operand)
	{
		CallOrJumpOperand(operand, true);
	}

	void JitEmitter::CallOrJumpOperand(JitOperand operand, bool jump)
	{
		NoteRegister(operand);
		WriteInstruction(0, false, extension(jump ? 4 : 2), operand, {0xFF});
	}

	void JitEmitter::CallAddress(const void* address, bool jump)
	{
		if (!address)
		{
			WriteByte(jump ? 0xE9 : 0xE8);
			WriteImm32(-1);
			return;
		}
		CallOrJumpOperand(jitMemory(JitRegister::RIP, -1), jump);
		GetRecord().vAddressTable.PushBack({GetCodeOffset(), address});
	}

	void JitEmitter::CallEntry(const CallableAddress& callable, bool jump, bool applyEntryAdjustment)
	{
		WriteByte(jump ? 0xE9 : 0xE8);
		const std::uint32_t field = GetCodeOffset();
		WriteImm32(-1);
		GetRecord().vCallables.PushBack({field, &callable, 1, static_cast<std::uint8_t>(applyEntryAdjustment ? 1 : 0)});
	}
}
