// Machine code of the arithmetic, comparison, conversion, type-test and
// null-check instructions. Two-operand instructions pop the right operand
// and work on the left one in place; results of tests are pushed as a
// 4-byte slot holding 0 or 1.

#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitRoutines.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"

#include <cstdint>
#include <limits>

namespace vl::event
{
	namespace
	{
		using R = JitRegister;
		constexpr R kArithmeticTop = JitGenerator::StackTopRegister;
	}

	void JitGenerator::WriteArithmetic(std::uint8_t operation, bool isInt)
	{
		if (isInt && (operation == 0 || operation == 1 || operation == 5))
		{
			// Both operands in registers; the result is pushed from EDX, so
			// that a store or an operation behind takes it from there.
			WritePopToRegister(4);
			m_emitter.WriteBytes("\x89\xC2", 2); // mov edx, eax
			WritePopToRegister(4);
			if (operation == 0)
				m_emitter.Add(R::EDX, R::EAX, 4);
			else if (operation == 1)
				m_emitter.Sub(R::EDX, R::EAX, 4);
			else
				m_emitter.Xor(R::EDX, R::EAX, 4);
			m_emitter.WriteBytes("\x89\xC2", 2); // mov edx, eax
			WritePushFromRegister(4);
			return;
		}
		WritePopToRegister(4);
		if (isInt)
		{
			const JitOperand left = LoadStackTop(kArithmeticTop);
			switch (operation)
			{
			case 0:
				m_emitter.Add(R::EAX, left, 4);
				return;
			case 1:
				m_emitter.Sub(R::EAX, left, 4);
				return;
			case 2:
				m_emitter.Mul(left, R::EAX, 4);
				m_emitter.Mov(R::EAX, left, 4);
				return;
			case 5:
				m_emitter.Xor(R::EAX, left, 4);
				return;
			default:
				break;
			}
			// Division and remainder test their operands first: a zero divisor
			// and -2147483648 / -1 raise a script error instead of a divide fault.
			m_emitter.Mov(R::RAX, R::R8);
			m_emitter.Mov(left, R::EAX, 4);
			Label* failure = m_emitter.NewLabel(0);
			Label* divide = m_emitter.NewLabel(0);
			m_emitter.Test(R::R8D, R::R8D, 4);
			m_emitter.JumpIf(failure, JitCondition::Equal);
			m_emitter.Mov(R::R8, R::RDX);
			m_emitter.AddImmediate(1, R::EDX, 4);
			m_emitter.JumpIf(divide, JitCondition::NotEqual);
			m_emitter.MovImmediate(std::numeric_limits<std::int32_t>::min(), R::EDX);
			m_emitter.Compare(R::EDX, R::EAX, 4);
			m_emitter.JumpIf(divide, JitCondition::NotEqual);
			m_emitter.BindLabel(failure);
			m_emitter.Mov(R::RAX, R::RDI);
			m_emitter.Mov(R::R8, R::RSI);
			m_emitter.MovImmediate(static_cast<std::int32_t>(operation == 4 ? 1 : 0), R::EDX);
			WriteRaise(impl::routineAddress(&impl::raiseDivisionError));
			m_emitter.BindLabel(divide);
			m_emitter.SignExtendEax();
			m_emitter.SignedDivide(R::R8D, 4);
			m_emitter.Mov(operation == 4 ? R::EDX : R::EAX, left, 4);
			return;
		}
		m_emitter.Mov(R::EAX, R::XMM1);
		const JitOperand left = LoadStackTop(kArithmeticTop);
		m_emitter.Mov(left, R::XMM0, 4);
		switch (operation)
		{
		case 0:
			m_emitter.Add(R::XMM1, R::XMM0);
			break;
		case 1:
			m_emitter.Sub(R::XMM1, R::XMM0);
			break;
		case 2:
			m_emitter.Mul(R::XMM1, R::XMM0);
			break;
		case 3:
			m_emitter.DivScalar(R::XMM1, R::XMM0);
			break;
		default:
			// The remainder routine takes and gives back XMM0; the top is read anew after the call.
			CallRoutine(impl::routineAddress(&impl::floatRemainder));
			LoadStackTop(kArithmeticTop);
			break;
		}
		m_emitter.Mov(R::XMM0, left, 4);
	}

	void JitGenerator::WriteInvertBool()
	{
		const JitOperand top = LoadStackTop(kArithmeticTop);
		m_emitter.Mov(top, R::AL, 1);
		m_emitter.Test(R::AL, R::AL, 1);
		m_emitter.SetCondition(top, JitCondition::Equal);
	}

	void JitGenerator::WriteIncrement(bool increment)
	{
		WritePopToRegister(8);
		if (increment)
			m_emitter.AddImmediate(1, jitMemory(R::RAX), 4);
		else
			m_emitter.SubImmediate(1, jitMemory(R::RAX), 4);
	}

	void JitGenerator::WriteIncrementLocal(std::int32_t offset, bool increment)
	{
		LoadFrameBase(R::RAX);
		if (increment)
			m_emitter.AddImmediate(1, jitMemory(R::RAX, -offset), 4);
		else
			m_emitter.SubImmediate(1, jitMemory(R::RAX, -offset), 4);
	}

	void JitGenerator::WriteEquals(std::uint32_t size, bool equals)
	{
		const JitCondition condition = equals ? JitCondition::Equal : JitCondition::NotEqual;
		if (size == 16)
		{
			BeginScratch();
			const JitOperand right = WritePopToRegister(16).operand;
			const JitOperand left = WritePopToRegister(16).operand;
			Label* decided = m_emitter.NewLabel(0);
			m_emitter.Mov(left, R::RAX, 8);
			m_emitter.Compare(right, R::RAX, 8);
			m_emitter.JumpIf(decided, JitCondition::NotEqual);
			m_emitter.Mov(jitMemory(left.reg, left.displacement + 8), R::RAX, 8);
			m_emitter.Compare(jitMemory(right.reg, right.displacement + 8), R::RAX, 8);
			m_emitter.BindLabel(decided);
			m_emitter.SetCondition(R::DL, condition);
			EndScratch();
			WritePushFromRegister(1);
			return;
		}
		WriteCompare(size < 4 ? 4 : size, condition);
	}

	void JitGenerator::WriteCompare(std::uint32_t size, JitCondition condition)
	{
		const auto width = static_cast<std::uint8_t>(size);
		WritePopToRegister(size);
		m_emitter.Mov(R::RAX, R::RDX);
		WritePopToRegister(size);
		// The result's slot is tested before the comparison sets the flags; a
		// conditional jump behind takes the flags themselves.
		const std::uint32_t headroom = m_headroom;
		CheckReserve(4);
		m_emitter.Compare(registerOfSize(R::RDX, width), registerOfSize(R::RAX, width), width);
		HoldPush(2, 1, condition, headroom);
	}

	void JitGenerator::WriteEqualsThrough(const void* compare, bool equals)
	{
		WritePopToRegister(8);
		m_emitter.Mov(R::RAX, R::RDX);
		WritePopToRegister(8);
		m_emitter.Mov(R::RDX, R::RDI);
		m_emitter.Mov(R::RAX, R::RSI);
		CallRoutine(compare);
		if (!equals)
			m_emitter.XorImmediate(1, R::AL);
		m_emitter.Mov(R::RAX, R::RDX);
		WritePushFromRegister(1);
	}

	void JitGenerator::WriteCompareWord(bool greater, bool orEqual)
	{
		const JitCondition condition = greater ? (orEqual ? JitCondition::GreaterEqual : JitCondition::Greater)
											   : (orEqual ? JitCondition::LessEqual : JitCondition::Less);
		WriteCompare(4, condition);
	}

	void JitGenerator::WriteIsObjectValid(const void* validity, bool valid)
	{
		WritePopToRegister(8);
		if (validity)
		{
			// A null reference is invalid without asking the type; AL is then already 0.
			Label* decided = m_emitter.NewLabel(0);
			m_emitter.Test(R::RAX, R::RAX, 8);
			m_emitter.JumpIf(decided, JitCondition::Equal);
			m_emitter.Mov(R::RAX, R::RDI);
			CallRoutineKeepingTop(validity);
			m_emitter.BindLabel(decided);
		}
		else
		{
			m_emitter.Test(R::RAX, R::RAX, 8);
			m_emitter.SetCondition(R::AL, JitCondition::NotEqual);
		}
		m_emitter.Test(R::AL, R::AL, 1);
		m_emitter.SetCondition(R::DL, valid ? JitCondition::NotEqual : JitCondition::Equal);
		WritePushFromRegister(1);
	}

	void JitGenerator::WriteConvert(bool toInt)
	{
		const JitOperand top = LoadStackTop(kArithmeticTop);
		if (toInt)
		{
			m_emitter.Mov(top, R::XMM0, 4);
			m_emitter.ConvertFloatToInt(R::XMM0, R::EDX);
			m_emitter.Mov(R::EDX, top, 4);
			return;
		}
		m_emitter.ConvertIntToFloat(top, R::XMM0);
		m_emitter.Mov(R::XMM0, top, 4);
	}

	void JitGenerator::WriteTypeCheck(const TypeInfoData& type)
	{
		WritePopToRegister(8);
		Label* decided = m_emitter.NewLabel(0);
		m_emitter.Test(R::RAX, R::RAX, 8);
		m_emitter.JumpIf(decided, JitCondition::Equal);
		m_emitter.Mov(R::RAX, R::RDI);
		m_emitter.MovImmediate(reinterpret_cast<std::int64_t>(type.GetClassPath().Data()), R::RSI);
		CallRoutineKeepingTop(impl::routineAddress(&impl::isObjectChildOf));
		m_emitter.BindLabel(decided);
		m_emitter.Mov(R::RAX, R::RDX);
		WritePushFromRegister(1);
	}

	void JitGenerator::WriteTypeCast(const TypeInfoData& type, bool owner, bool throwing)
	{
		Label* isNull = m_emitter.NewLabel(0);
		Label* mismatch = m_emitter.NewLabel(0);
		Label* done = m_emitter.NewLabel(0);
		const JitOperand top = LoadStackTop(R::RCX);
		m_emitter.Mov(top, R::RDI, 8);
		m_emitter.Test(R::RDI, R::RDI, 8);
		m_emitter.JumpIf(isNull, JitCondition::Equal);
		m_emitter.MovImmediate(reinterpret_cast<std::int64_t>(type.GetClassPath().Data()), R::RSI);
		CallRoutineKeepingTop(impl::routineAddress(&impl::isObjectChildOf));
		m_emitter.Test(R::AL, R::AL, 1);
		m_emitter.JumpIf(mismatch, JitCondition::Equal);
		if (owner)
		{
			LoadStackTop(R::RCX);
			m_emitter.Mov(jitMemory(R::RCX), R::RAX, 8);
			m_emitter.Mov(jitMemory(R::RAX, static_cast<std::int32_t>(RuntimeInstanceObject::GetOwnerOffset())), R::RAX, 8);
			m_emitter.Mov(R::RAX, jitMemory(R::RCX), 8);
		}
		m_emitter.Jump(done);
		m_emitter.BindLabel(mismatch);
		LoadStackTop(R::RCX);
		if (throwing)
		{
			m_emitter.Mov(jitMemory(R::RCX), R::RDI, 8);
			WriteRaise(impl::routineAddress(&impl::throwIncompatibleType));
		}
		else
			m_emitter.MovImmediate(std::int64_t(0), jitMemory(R::RCX), 8);
		// An absent object passes untested, forced or not: it stays null.
		m_emitter.BindLabel(isNull);
		m_emitter.BindLabel(done);
	}

	void JitGenerator::WriteCheckNullRef(std::uint8_t argument, const Label* guard)
	{
		Label* present = m_emitter.NewLabel(0);
		const JitOperand top = LoadStackTop(R::RCX);
		m_emitter.Mov(top, R::RAX, 8);
		m_emitter.Test(R::RAX, R::RAX, 8);
		m_emitter.JumpIf(present, JitCondition::NotEqual);
		if (guard)
		{
			// The pop belongs to this path only.
			const std::uint32_t headroom = m_headroom;
			WritePop(8);
			m_emitter.Jump(guard);
			m_headroom = headroom;
		}
		else
		{
			m_emitter.MovImmediate(static_cast<std::int32_t>(argument), R::EDI);
			WriteRaise(impl::routineAddress(&impl::throwNullArgument));
		}
		m_emitter.BindLabel(present);
	}
}
