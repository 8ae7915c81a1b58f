// The code generation hooks of the call, entry, delegate, array and table
// instructions: each hands its operands to its writer of the generator.

#include "engine/Event/Bytecode/BytecodeTypeFunctions.h"
#include "engine/Event/Bytecode/CDataEntries.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Jit/JitCallInstructionHooks.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitRoutines.h"
#include "engine/Event/Jit/JitRoutinesCalls.h"

#include <stdexcept>

namespace vl::event::impl
{
	namespace
	{
		template <class Composite>
		const Composite* findOperand(const BaseInstruction& instruction) noexcept
		{
			for (const BaseInstructionComposite* composite : instruction.GetOperands())
				if (const auto* found = dynamic_cast<const Composite*>(composite))
					return found;
			return nullptr;
		}

		template <class Entry, class... Rest>
		const BaseCDataEntry* findElementsEntry(const BaseInstruction& instruction) noexcept
		{
			if (const auto* composite = findOperand<CDataComposite<Entry>>(instruction))
				return &composite->GetEntry();
			if constexpr (sizeof...(Rest) > 0)
				return findElementsEntry<Rest...>(instruction);
			else
				return nullptr;
		}

		// The constant data entry of an array constant or table instruction.
		const BaseCDataEntry* constantOperand(const BaseInstruction& instruction) noexcept
		{
			if (const auto* pointer = findOperand<CDataPointerComposite>(instruction))
				return &pointer->GetEntry();
			return findElementsEntry<ArrayCDataEntry<std::int32_t>, ArrayCDataEntry<float>, ArrayCDataEntry<std::uint8_t>,
									 ArrayCDataEntry<std::u16string>, TableCDataEntry<std::int32_t>, TableCDataEntry<float>,
									 TableCDataEntry<std::uint8_t>, TableCDataEntry<std::u16string>>(instruction);
		}

		const BaseCDataEntry& tableOperand(const BaseInstruction& instruction)
		{
			const BaseCDataEntry* entry = constantOperand(instruction);
			if (!entry)
				throw std::logic_error("table instruction without its table");
			return *entry;
		}

		const TargetLocation& locationOperand(const BaseInstruction& instruction)
		{
			if (const auto* composite = findOperand<LocationInstructionComposite>(instruction))
				return composite->GetLocation();
			throw std::logic_error("delegate instruction without its location");
		}

		const void* storeFunction(void (*function)(void*, const void*)) noexcept
		{
			return reinterpret_cast<const void*>(function);
		}

		// Struct tables of 4, 1, 8 and 16-byte values share the opcodes of the value tables.
		std::uint32_t structTableWidth(const LoadTableStructInstruction& instruction)
		{
			const StructTypeFunctions* functions = findStructFunctions(instruction.GetEntry().GetValues().GetTypeId().GetId());
			if (!functions)
				throw std::logic_error("struct table of an unregistered type");
			return functions->size;
		}

		bool compileTable(const OpcodeInstruction& instruction, std::uint8_t opcode, JitGenerator& generator)
		{
			if (const auto* structs = dynamic_cast<const LoadTableStructInstruction*>(&instruction))
			{
				const std::uint32_t width = structTableWidth(*structs);
				generator.WriteLoadValueTable(structs->GetEntry(), opcode == 102 ? width : opcode == 101 ? 16 : width, opcode == 102);
				return true;
			}
			switch (opcode)
			{
			case 97:
				generator.WriteLoadValueTable(tableOperand(instruction), 4, false);
				return true;
			case 98:
				generator.WriteLoadValueTable(tableOperand(instruction), 1, false);
				return true;
			case 99:
				generator.WriteLoadValueTable(tableOperand(instruction), 32, true);
				return true;
			case 100:
				generator.WriteLoadValueTable(tableOperand(instruction), 8, false);
				return true;
			default:
				return false;
			}
		}
	}

	bool compileCallAndArrayInstruction(const OpcodeInstruction& instruction, std::uint8_t opcode, JitGenerator& generator)
	{
		switch (opcode)
		{
		case 2:
			if (dynamic_cast<const PushDwordConstInstruction*>(&instruction) || dynamic_cast<const PushAddressValueInstruction*>(&instruction))
				return false;
			if (dynamic_cast<const PushStructArrayValueInstruction*>(&instruction) || dynamic_cast<const PushObjectArrayValueInstruction*>(&instruction) ||
				findElementsEntry<ArrayCDataEntry<std::int32_t>, ArrayCDataEntry<float>, ArrayCDataEntry<std::uint8_t>,
								  ArrayCDataEntry<std::u16string>>(instruction))
			{
				generator.WritePushAddressConst(*constantOperand(instruction));
				return true;
			}
			return false;
		case 189: case 190: case 191: case 192:
		{
			const auto& call = static_cast<const CallInstruction&>(instruction);
			generator.WriteCall(call.GetAddress(), call.GetCallType(), &instruction);
			return true;
		}
		case 193:
			generator.WriteCallVirtual(static_cast<const CallVirtualInstruction&>(instruction).GetValue(),
									   instruction.IsYieldMarked() ? &instruction : nullptr);
			return true;
		case 195: case 196: case 197:
			generator.WriteCallDelegate(locationOperand(instruction));
			return true;
		case 198:
			generator.WriteInvokeDelegate();
			return true;
		case 228: case 229: case 230:
			generator.WriteAddDelegate(locationOperand(instruction));
			return true;
		case 231: case 232: case 233:
			generator.WriteRemoveDelegate(locationOperand(instruction));
			return true;
		case 201: case 202:
		{
			const auto& slot = static_cast<const IsEntryActiveInstruction&>(instruction);
			generator.WriteIsEntryActive(slot.GetSlot(), slot.IsThis());
			return true;
		}
		case 204: case 205:
		{
			const auto& slot = static_cast<const InterruptEntryInstruction&>(instruction);
			generator.WriteInterruptEntry(slot.GetSlot(), slot.IsThis());
			return true;
		}
		case 203:
			generator.WriteIsEntryActiveStatic(static_cast<const IsEntryActiveStaticInstruction&>(instruction).GetLocation());
			return true;
		case 206:
			generator.WriteInterruptEntryStatic(static_cast<const InterruptEntryStaticInstruction&>(instruction).GetLocation());
			return true;
		case 90:
			generator.WriteLoadArraySize();
			return true;
		case 91:
			generator.WriteLoadArrayMaxIndex();
			return true;
		case 92: case 93: case 94: case 95:
			generator.WriteLoadArrayElement(opcode == 92 ? 4 : opcode == 93 ? 1 : opcode == 94 ? 8 : 16, false);
			return true;
		case 96:
			generator.WriteLoadArrayElement(static_cast<const LoadArrayAsRefInstruction&>(instruction).GetWidth(), true);
			return true;
		case 36:
			generator.WriteStoreArrayElement(4, 4, nullptr);
			return true;
		case 37:
			generator.WriteStoreArrayElement(1, 1, nullptr);
			return true;
		case 41:
			generator.WriteStoreArrayElement(8, 8, nullptr);
			return true;
		case 42:
			generator.WriteStoreArrayElement(16, 16, nullptr);
			return true;
		case 38:
			generator.WriteStoreArrayElement(8, 32, routineAddress(&assignArrayString));
			return true;
		case 39:
		{
			const StructTypeFunctions* functions = findStructFunctions(static_cast<const StoreArrayStructInstruction&>(instruction).GetStructType());
			if (!functions)
				throw std::logic_error("struct array store of an unregistered type");
			generator.WriteStoreArrayElement(8, functions->size, storeFunction(functions->assign));
			return true;
		}
		case 40:
		{
			const ObjectTypeFunctions* functions = findObjectFunctions(static_cast<const StoreArrayObjectInstruction&>(instruction).GetObjectType());
			generator.WriteStoreArrayElement(8, 8, functions ? storeFunction(functions->assign) : nullptr);
			return true;
		}
		case 97: case 98: case 99: case 100: case 101: case 102:
			return compileTable(instruction, opcode, generator);
		case 183:
			generator.WriteInspectInRange(static_cast<std::uint32_t>(static_cast<const InspectInRangeInstruction&>(instruction).GetBound()));
			return true;
		case 184:
		{
			const auto& search = static_cast<const SearchTableStringInstruction&>(instruction);
			generator.WriteSearchTableString(search.GetEntry(), search.GetEntry().GetElements().Size());
			return true;
		}
		default:
			return false;
		}
	}
}
