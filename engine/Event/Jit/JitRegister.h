#pragma once
// Registers, operands and conditions of the JIT encoder.
//
// Generated code follows the System V AMD64 convention of the platform: the
// native first to fourth arguments are RDI, RSI, RDX, RCX, which is why RDI
// and RSI (64- and 32-bit forms) stand in the table. They have no 8-bit
// forms (those would need a bare REX prefix): 8-bit arguments are widened.

#include <cstdint>

namespace vl::event
{
	enum class JitRegister : std::uint8_t
	{
		RAX = 0,
		RCX = 1,
		RDX = 2,
		RBX = 3,
		// Only as the base of a memory operand (RIP-relative addressing).
		RIP = 4,
		RSP = 5,
		R8 = 6,
		R9 = 7,
		R10 = 8,
		R11 = 9,
		R12 = 10,
		R13 = 11,
		R14 = 12,
		RDI = 13,
		RSI = 14,
		EAX = 15,
		EBX = 16,
		ECX = 17,
		EDX = 18,
		R8D = 19,
		R9D = 20,
		R12D = 21,
		R13D = 22,
		EDI = 23,
		ESI = 24,
		AL = 25,
		CL = 26,
		DL = 27,
		BL = 28,
		R8B = 29,
		R9B = 30,
		R12B = 31,
		R13B = 32,
		XMM0 = 33,
		XMM1 = 34,
		// Every id from here on means XMM2.
		XMM2 = 35,
	};

	// Register or memory: [register + displacement], or the register itself
	// when the displacement is RegisterDisplacement. No index, no scale.
	struct JitOperand
	{
		static constexpr std::int32_t RegisterDisplacement = 0x7fffffff;

		JitRegister reg = JitRegister::RAX;
		std::int32_t displacement = RegisterDisplacement;

		constexpr JitOperand() noexcept = default;
		constexpr JitOperand(JitRegister r) noexcept : reg(r) {}
		constexpr JitOperand(JitRegister r, std::int32_t d) noexcept : reg(r), displacement(d) {}

		constexpr bool IsRegister() const noexcept { return displacement == RegisterDisplacement; }
		constexpr bool IsMemory() const noexcept { return displacement != RegisterDisplacement; }
		constexpr bool operator==(const JitOperand&) const noexcept = default;
	};

	// [base + displacement].
	constexpr JitOperand jitMemory(JitRegister base, std::int32_t displacement = 0) noexcept
	{
		return JitOperand(base, displacement);
	}

	enum class JitCondition : std::uint8_t
	{
		Equal = 0,
		NotEqual = 1,
		Greater = 2,
		GreaterEqual = 3,
		Less = 4,
		LessEqual = 5,
		Zero = 6,
		NotZero = 7,
		Above = 8,
		AboveEqual = 9,
		Below = 10,
		BelowEqual = 11,
	};

	// The 1-, 4- or 8-byte form of a 64-bit register from {RAX, RCX, RDX,
	// RBX, R8, R9, R12, RDI, RSI}; any other base gives the R13 forms. RDI and
	// RSI have no 1-byte form: they give their 4-byte form for size 1.
	JitRegister registerOfSize(JitRegister base, std::uint8_t size) noexcept;

	struct JitRegisterEncoding
	{
		// 0 plain, 1 needs a REX extension bit, 2 XMM.
		std::uint8_t registerClass;
		std::uint8_t low3;
		std::uint8_t size;
	};
	JitRegisterEncoding getRegisterEncoding(JitRegister reg) noexcept;

	// The low nibble of Jcc and SETcc.
	std::uint8_t getConditionCode(JitCondition condition) noexcept;
}
