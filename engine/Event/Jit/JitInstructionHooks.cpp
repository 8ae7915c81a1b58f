// The code generation hooks of the instruction classes and of entry frames:
// each instruction hands its operands to its writer of the generator; an
// entry frame compiles its instruction list as one function and records the
// handler of every stretch of code that can raise a script error.

#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitRoutines.h"
#include "sdk/System/Format.h"

#include <stdexcept>

namespace vl::event
{
	namespace
	{
		template <class Instruction>
		const Instruction& as(const OpcodeInstruction& instruction) noexcept
		{
			return static_cast<const Instruction&>(instruction);
		}

		template <class Composite>
		const Composite& operandOf(const BaseInstruction& instruction)
		{
			for (const BaseInstructionComposite* composite : instruction.GetOperands())
				if (const auto* found = dynamic_cast<const Composite*>(composite))
					return *found;
			throw std::logic_error("instruction without its operand");
		}

		// Pushes of 8-byte constants share their opcode; the class tells them apart.
		bool compilePushDword(const OpcodeInstruction& instruction, JitGenerator& generator)
		{
			if (const auto* constant = dynamic_cast<const PushDwordConstInstruction*>(&instruction))
				generator.WritePushConstant64(constant->GetValue());
			else if (const auto* address = dynamic_cast<const PushAddressValueInstruction*>(&instruction))
				generator.WritePushAddress(address->GetAddress());
			else
				return false;
			return true;
		}

		// The width of the load, store and init families by opcode; 0 for other opcodes.
		std::uint32_t locationWidth(std::uint8_t opcode) noexcept
		{
			switch (opcode)
			{
			case 62: case 67: case 74: case 81: case 22: case 43: case 50: case 29: case 8: case 14:
				return 4;
			case 63: case 68: case 75: case 82: case 23: case 44: case 51: case 30: case 9: case 15:
				return 1;
			case 64: case 69: case 76: case 83: case 27: case 48: case 55: case 34: case 12: case 18:
				return 8;
			case 66: case 71: case 78: case 85: case 28: case 49: case 56: case 35: case 13: case 19:
				return 16;
			case 65: case 70: case 77: case 84:
				return 255;
			default:
				return 0;
			}
		}

		bool compileLocationFamily(const OpcodeInstruction& instruction, std::uint8_t opcode, JitGenerator& generator)
		{
			const std::uint32_t width = locationWidth(opcode);
			if (width == 0)
				return false;
			if ((opcode >= 62 && opcode <= 85))
				generator.WriteLoadValue(operandOf<LocationInstructionComposite>(instruction).GetLocation(), width);
			else if (opcode >= 22)
				generator.WriteStoreValue(operandOf<LocationInstructionComposite>(instruction).GetLocation(), width);
			else
				generator.WriteInitValue(operandOf<VariableLocationInstructionComposite>(instruction).GetLocation(), width);
			return true;
		}
	}

	void OpcodeInstruction::CompileJIT(JitGenerator& generator) const
	{
		const std::uint8_t opcode = fromOpCode(GetOpCode());
		if (compileLocationFamily(*this, opcode, generator))
			return;
		switch (opcode)
		{
		case 0:
			if (const auto* constant = dynamic_cast<const PushIntConstInstruction*>(this))
				generator.WritePushConstant32(static_cast<std::uint32_t>(constant->GetValue()));
			else
				generator.WritePushConstantFloat(as<PushFloatConstInstruction>(*this).GetValue());
			return;
		case 1:
			generator.WritePushConstant32(as<PushByteConstInstruction>(*this).GetValue());
			return;
		case 2:
			if (compilePushDword(*this, generator))
				return;
			break;
		case 3:
			generator.WritePushConstant128(as<PushQwordConstInstruction>(*this).GetValue());
			return;
		case 4: case 5: case 6: case 7:
			generator.WritePop(as<PopInstruction>(*this).GetSize());
			return;
		case 103: case 104: case 105: case 106:
			generator.WriteDup(as<DupInstruction>(*this).GetSize());
			return;
		case 171:
			generator.WriteAddSpace(as<AddSpaceInstruction>(*this).GetValue());
			return;
		case 172:
			generator.WriteCopyDwordToTop(as<CopyDwordToTopInstruction>(*this).GetValue());
			return;
		case 173:
			generator.WriteMoveDwordToTop(as<MoveDwordToTopInstruction>(*this).GetValue());
			return;
		case 175:
			generator.WriteSwap(4);
			return;
		case 176:
			generator.WriteSwap(8);
			return;
		case 207:
			generator.WriteNoOp();
			return;
		case 226:
			generator.WriteSetFrame();
			return;
		case 227:
			generator.WriteRestoreFrame();
			return;
		case 88:
			generator.WriteLoadThis();
			return;
		case 57:
			generator.WriteStoreThis();
			return;
		case 174:
			generator.WriteSwapThis();
			return;
		case 89:
			generator.WriteLoadDt();
			return;
		case 107: case 108: case 109: case 110:
			generator.WriteRead(opcode == 107 ? 4 : opcode == 108 ? 1 : opcode == 109 ? 8 : 16);
			return;
		case 111: case 112: case 116: case 117:
			generator.WriteCopyValue(opcode == 111 ? 4 : opcode == 112 ? 1 : opcode == 116 ? 8 : 16);
			return;
		case 128: case 130: case 132: case 134: case 136: case 138:
			generator.WriteArithmetic(static_cast<std::uint8_t>((opcode - 128) / 2), true);
			return;
		case 129: case 131: case 133: case 135: case 137:
			generator.WriteArithmetic(static_cast<std::uint8_t>((opcode - 129) / 2), false);
			return;
		case 139:
			generator.WriteInvertBool();
			return;
		case 140: case 142:
			generator.WriteIncrement(opcode == 140);
			return;
		case 141: case 143:
			generator.WriteIncrementLocal(operandOf<LocalInstructionComposite>(*this).GetLocation().GetOffset(), opcode == 141);
			return;
		case 144: case 145:
			generator.WriteEquals(4, opcode == 144);
			return;
		case 154: case 155:
			generator.WriteEquals(8, opcode == 154);
			return;
		case 156: case 157:
			generator.WriteEquals(16, opcode == 156);
			return;
		case 146: case 147: case 148: case 149:
			generator.WriteCompareWord(opcode >= 148, opcode == 147 || opcode == 149);
			return;
		case 150: case 151:
			generator.WriteEqualsThrough(reinterpret_cast<const void*>(&impl::equalStrings), opcode == 150);
			return;
		case 152: case 153: case 158: case 159:
			generator.WriteEqualsThrough(operandOf<EqualsValueComposite>(*this).GetFunction(), opcode == 152 || opcode == 158);
			return;
		case 160: case 161: case 162: case 163:
			generator.WriteIsObjectValid(operandOf<IsObjectValidComposite>(*this).GetFunction(), opcode == 160 || opcode == 162);
			return;
		case 164: case 165:
			generator.WriteConvert(opcode == 165);
			return;
		case 166:
			generator.WriteTypeCheck(as<TypeCheckInstruction>(*this).GetTypeInfo());
			return;
		case 167: case 168:
			generator.WriteTypeCast(as<TypeCastInstruction>(*this).GetTypeInfo(), false, opcode == 168);
			return;
		case 169: case 170:
			generator.WriteTypeCast(as<TypeCastOwnerInstruction>(*this).GetTypeInfo(), true, opcode == 170);
			return;
		case 199:
			generator.WriteCheckNullRef(as<CheckNullRefInstruction>(*this).GetValue(), nullptr);
			return;
		case 200:
			generator.WriteCheckNullRef(255, &as<CheckNullRefGuardedInstruction>(*this).GetLabel());
			return;
		case 177:
			generator.WriteJump(as<JumpInstruction>(*this).GetLabel());
			return;
		case 178: case 179:
			generator.WriteConditionalJump(operandOf<LabelInstructionComposite>(*this).GetLabel(), opcode == 179, false);
			return;
		case 180: case 181:
			generator.WriteConditionalJump(operandOf<LabelInstructionComposite>(*this).GetLabel(), opcode == 181, true);
			return;
		case 182:
			generator.WriteJumpTable(as<JumpTableInstruction>(*this).GetEntry());
			return;
		case 208:
			generator.WriteReturn();
			return;
		case 185:
			generator.WriteCallNative(as<CallNativeInstruction>(*this).GetFunction());
			return;
		case 222: case 223: case 224:
		{
			const auto& unwind = as<StackUnwindInstruction>(*this);
			generator.WriteStackUnwind(unwind.GetGuardLabel(), unwind.IsInterleaved(), unwind.KeepsObject());
			return;
		}
		default:
			break;
		}
		throw std::logic_error(sys::format("no machine code template for instruction {}", GetDisplayName()));
	}

	namespace
	{
		struct EntryFrameLookup
		{
			const IntermediateEntryFrame* frame;

			// The first instruction behind the label's placement that is marked as a resume point.
			static const BaseInstruction* resumeTarget(const void* context, const Label& label)
			{
				const auto instructions = static_cast<const EntryFrameLookup*>(context)->frame->GetInstructions();
				bool placed = false;
				for (const sys::Pointer<BaseInstruction>& instruction : instructions)
				{
					if (!placed)
					{
						const auto* place = dynamic_cast<const PlaceLabelInstruction*>(instruction.Get());
						placed = place && &place->GetLabel() == &label;
					}
					else if (instruction->IsYieldMarked())
						return instruction.Get();
				}
				throw std::logic_error("a resume label without a resume point behind it");
			}
		};

		const Label* multiplexResumeLabel(const BaseInstruction& instruction) noexcept
		{
			if (const auto* begin = dynamic_cast<const BeginMultiplexInstruction*>(&instruction))
				return &begin->GetExitLabel();
			if (const auto* begin = dynamic_cast<const BeginMultiplexDynamicInstruction*>(&instruction))
				return &begin->GetExitLabel();
			return nullptr;
		}

		// Instructions whose code raises script errors without calling out:
		// pushes test the stack limit, integer division its operands, jump
		// tables their index, static locations their section.
		bool canRaise(const BaseInstruction& instruction) noexcept
		{
			if (instruction.GetNotifyFlag())
				return true;
			const auto* coded = dynamic_cast<const OpcodeInstruction*>(&instruction);
			if (!coded)
				return false;
			switch (fromOpCode(coded->GetOpCode()))
			{
			case 4: case 5: case 6: case 7: case 207: case 227: case 57: case 174: case 175: case 176: case 173:
			case 128: case 129: case 130: case 131: case 132: case 133: case 135: case 138: case 139: case 140: case 141:
			case 142: case 143: case 164: case 165: case 177: case 178: case 179: case 208: case 222: case 223: case 224:
				return false;
			default:
				return true;
			}
		}
	}

	void IntermediateEntryFrame::CompileJIT(JitGenerator& generator) const
	{
		const auto callType = static_cast<std::uint8_t>(m_callType);
		const bool nativeEntry = static_cast<std::uint8_t>(m_type) != 1 && callType != 1;
		generator.BeginFunction(this, nativeEntry ? 1 : 0, IsUsedInYieldingContext() ? 1 : 0, m_isStatic ? 1 : 0, callType == 3 ? 1 : 0,
								callType == 2 ? 1 : 0);
		if (!m_vInstructions.IsEmpty())
		{
			EntryFrameLookup lookup{this};
			const auto previousLookup = generator.resumeLookup;
			generator.resumeLookup = {&lookup, &EntryFrameLookup::resumeTarget};
			sys::Vector<const BaseInstruction*, std::uint8_t> resumeTargets;
			for (const sys::Pointer<BaseInstruction>& instruction : m_vInstructions)
				if (const Label* label = multiplexResumeLabel(*instruction))
					resumeTargets.PushBack(EntryFrameLookup::resumeTarget(&lookup, *label));

			// Each stretch of code is covered by the handler of the instruction it
			// belongs to; a new range starts only where the handler changes.
			bool first = true;
			const IntermediateEntryFrame* currentHandler = nullptr;
			for (std::uint32_t index = 0; index < m_vInstructions.Size(); ++index)
			{
				const BaseInstruction& instruction = *m_vInstructions[index];
				const std::uint32_t start = generator.GetCodeOffset();
				generator.SetLastInstruction(index + 1 == m_vInstructions.Size());
				generator.RecordInstruction(&instruction);
				for (const BaseInstruction* target : resumeTargets)
					if (target == &instruction && generator.resumeFunction.function)
						generator.PlaceResumeRecord(generator.resumeFunction.function(generator.resumeFunction.context, instruction));
				instruction.CompileJIT(generator);
				if (canRaise(instruction))
				{
					const IntermediateEntryFrame* handler = nullptr;
					if (instruction.GetNotifyFlag() && generator.handlerLookup.function)
						handler = generator.handlerLookup.function(generator.handlerLookup.context, instruction);
					if (first || handler != currentHandler)
						generator.RecordHandlerRange(start, handler);
					first = false;
					currentHandler = handler;
				}
			}
			generator.resumeLookup = previousLookup;
		}
		generator.EndFunction();
	}
}
