// Machine code of the string, object, struct, delegate and yield-operation
// value instructions. Everything that depends on the type (copy, assign,
// destroy, init) is a call to the routine or type function the instruction
// carries; values on the stack are borrowed addresses or references.

#include "engine/Event/Bytecode/CDataEntries.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitRoutines.h"
#include "engine/Event/Jit/JitRoutinesObjects.h"
#include "engine/Event/Jit/JitRoutinesYield.h"
#include "engine/Event/Jit/JitTemplateHooks.h"
#include "engine/Event/Runtime/DelegateEntry.h"
#include "engine/Event/Runtime/ExecutionState.h"

#include <cstring>
#include <stdexcept>

namespace vl::event
{
	namespace
	{
		using R = JitRegister;

		TargetLocation objectTemplatePlace(const TargetVariableLocation& location)
		{
			return std::visit([](const auto& place) { return TargetLocation(place); }, location.GetStorage());
		}

		JitOperand objectDisplaced(JitOperand operand, std::int32_t bytes)
		{
			return jitMemory(operand.reg, operand.displacement + bytes);
		}

		template <class Composite>
		const Composite& objectOperand(const BaseInstruction& instruction)
		{
			for (const BaseInstructionComposite* composite : instruction.GetOperands())
				if (const auto* found = dynamic_cast<const Composite*>(composite))
					return *found;
			throw std::logic_error("instruction without its operand");
		}

		const TargetLocation& objectLocationOperand(const BaseInstruction& instruction)
		{
			return objectOperand<LocationInstructionComposite>(instruction).GetLocation();
		}

		const TargetVariableLocation& objectVariableOperand(const BaseInstruction& instruction)
		{
			return objectOperand<VariableLocationInstructionComposite>(instruction).GetLocation();
		}

		TargetVariableLocation objectThisOperand(const BaseInstruction& instruction)
		{
			return ThisLocation{objectOperand<ThisInstructionComposite>(instruction).GetOffset()};
		}

		// A struct constant held by value is pushed as the primitive of its width.
		void compilePushStructValue(const PushStructValueInstruction& instruction, JitGenerator& generator)
		{
			if (!instruction.IsHeldByValue())
			{
				generator.WritePushAddressConst(objectOperand<CDataPointerComposite>(instruction).GetEntry());
				return;
			}
			unsigned char bytes[16] = {};
			std::memcpy(bytes, instruction.GetValue().GetDataPointer(), instruction.GetValueSize());
			switch (instruction.GetValueSize())
			{
			case 1:
				generator.WritePushConstant32(bytes[0]);
				return;
			case 4:
			{
				std::uint32_t value;
				std::memcpy(&value, bytes, 4);
				generator.WritePushConstant32(value);
				return;
			}
			case 8:
			{
				std::uint64_t value;
				std::memcpy(&value, bytes, 8);
				generator.WritePushConstant64(value);
				return;
			}
			default:
			{
				uint128_t value;
				std::memcpy(&value, bytes, 16);
				generator.WritePushConstant128(value);
				return;
			}
			}
		}
	}

	void JitGenerator::WriteInitString(const TargetVariableLocation& location)
	{
		// 32 zero bytes are the empty string.
		const JitOperand place = ResolveLocation(objectTemplatePlace(location), R::RAX);
		m_emitter.Xor(R::XMM0, R::XMM0);
		m_emitter.Mov(R::XMM0, place, 16);
		m_emitter.Mov(R::XMM0, objectDisplaced(place, 16), 16);
	}

	void JitGenerator::WriteInitThrough(const TargetVariableLocation& location, const void* init)
	{
		const JitOperand place = ResolveLocation(objectTemplatePlace(location), R::RAX);
		m_emitter.Lea(place, R::RDI);
		CallRoutine(init);
	}

	void JitGenerator::WriteDestroyValue(const TargetVariableLocation& location, const void* destroy, bool byAddress)
	{
		const JitOperand place = ResolveLocation(objectTemplatePlace(location), R::RAX);
		if (byAddress)
		{
			m_emitter.Lea(place, R::RDI);
			CallRoutine(destroy);
			return;
		}
		m_emitter.Mov(place, R::RDI, 8);
		m_emitter.Test(R::RDI, R::RDI, 8);
		Label* none = m_emitter.NewLabel(0);
		m_emitter.JumpIf(none, JitCondition::Equal);
		CallRoutineKeepingTop(destroy);
		m_emitter.BindLabel(none);
	}

	void JitGenerator::WriteStoreThrough(const TargetLocation& location, const void* store)
	{
		// The value waits in RSI while the indirect form pops its destination.
		WritePopToRegister(8);
		m_emitter.Mov(R::RAX, R::RSI);
		const JitOperand place = ResolveLocation(location, R::RAX);
		m_emitter.Lea(place, R::RDI);
		CallRoutine(store);
	}

	void JitGenerator::WriteCopyThrough(const void* copy)
	{
		WritePopToRegister(8);
		m_emitter.Mov(R::RAX, R::RSI);
		WritePopToRegister(8);
		m_emitter.Mov(R::RAX, R::RDI);
		CallRoutine(copy);
	}

	void JitGenerator::WriteLoadDelegateSize(const TargetLocation& location)
	{
		const JitOperand place = ResolveLocation(location, R::RAX);
		m_emitter.MovZeroExtend(objectDisplaced(place, 8), R::EDX);
		WritePushFromRegister(4);
	}

	void JitGenerator::WriteLoadDelegateValue(const TargetLocation& location)
	{
		// The index lies on top, the indirect form's address under it.
		WritePopToRegister(4);
		m_emitter.Mov(R::EAX, R::ESI, 4);
		const JitOperand place = ResolveLocation(location, R::RAX);
		m_emitter.Lea(place, R::RDI);
		CallRoutine(impl::routineAddress(&impl::delegateSetEntry));
		m_emitter.Mov(R::RAX, R::RDX);
		WriteReserve(16);
		const JitOperand top = LoadStackTop(StackTopRegister);
		m_emitter.Mov(jitMemory(R::RDX, 8), R::RSI, 8);
		m_emitter.Mov(R::RSI, top, 8);
		m_emitter.Mov(jitMemory(R::RDX), R::RSI, 8);
		m_emitter.Mov(R::RSI, jitMemory(top.reg, 8), 8);
	}

	namespace impl
	{
		bool compileObjectInstruction(const OpcodeInstruction& instruction, std::uint8_t opcode, JitGenerator& generator)
		{
			switch (opcode)
			{
			case 0: case 1: case 2: case 3:
				if (const auto* structValue = dynamic_cast<const PushStructValueInstruction*>(&instruction))
				{
					compilePushStructValue(*structValue, generator);
					return true;
				}
				if (const auto* string = dynamic_cast<const PushStringValueInstruction*>(&instruction))
				{
					generator.WritePushAddressConst(string->GetEntry());
					return true;
				}
				if (const auto* object = dynamic_cast<const PushObjectValueInstruction*>(&instruction))
				{
					generator.WritePushConstant64(reinterpret_cast<std::uint64_t>(object->GetValue()));
					return true;
				}
				return false;
			case 10: case 16:
				generator.WriteInitString(objectVariableOperand(instruction));
				return true;
			case 11: case 17:
				generator.WriteInitThrough(objectVariableOperand(instruction), objectOperand<FunctionComposite>(instruction).GetFunction());
				return true;
			case 20:
				generator.WriteInitValue(objectThisOperand(instruction), 16);
				return true;
			case 119: case 122:
				generator.WriteDestroyValue(objectVariableOperand(instruction), routineAddress(&destroyString), true);
				return true;
			case 120: case 123:
				generator.WriteDestroyValue(objectVariableOperand(instruction), objectOperand<FunctionComposite>(instruction).GetFunction(), true);
				return true;
			case 121: case 124:
				// A raw reference (no object type) has nothing to release.
				if (const void* release = objectOperand<FunctionComposite>(instruction).GetFunction())
					generator.WriteDestroyValue(objectVariableOperand(instruction), release, false);
				return true;
			case 125:
				generator.WriteDestroyValue(objectThisOperand(instruction), routineAddress(&freeDelegateEntries), true);
				return true;
			case 127:
				generator.WriteDestroyValue(objectOperand<LocalInstructionComposite>(instruction).GetLocation(),
											routineAddress(&deleteYieldOperation), false);
				return true;
			case 24: case 45: case 52: case 31:
				generator.WriteStoreThrough(objectLocationOperand(instruction), routineAddress(&assignString));
				return true;
			case 58: case 59: case 60: case 61:
				generator.WriteStoreThrough(objectLocationOperand(instruction), routineAddress(&constructString));
				return true;
			case 25: case 46: case 53: case 32: case 26: case 47: case 54: case 33:
				generator.WriteStoreThrough(objectLocationOperand(instruction), objectOperand<CopyValueComposite>(instruction).GetFunction());
				return true;
			case 113:
				generator.WriteCopyThrough(routineAddress(&assignString));
				return true;
			case 118:
				generator.WriteCopyThrough(routineAddress(&constructString));
				return true;
			case 114: case 115:
				generator.WriteCopyThrough(objectOperand<CopyValueComposite>(instruction).GetFunction());
				return true;
			case 72: case 79: case 86:
				generator.WriteLoadDelegateSize(objectLocationOperand(instruction));
				return true;
			case 73: case 80: case 87:
				generator.WriteLoadDelegateValue(objectLocationOperand(instruction));
				return true;
			default:
				return false;
			}
		}
	}
}
