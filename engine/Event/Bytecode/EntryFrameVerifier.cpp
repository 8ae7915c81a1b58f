#include "engine/Event/Bytecode/EntryFrameVerifier.h"

#include "engine/Event/Binding/FunctorSymbolEntry.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/CDataEntries.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vl::event
{
	EntryFrameRefused::EntryFrameRefused(const std::string& frameName, const std::string& reason)
		: std::runtime_error(sys::format("Entry frame '{}' refused: {}", frameName, reason)), m_frameName(frameName), m_reason(reason)
	{
	}

	namespace
	{
		// Deeper than this no script stack reaches; it also keeps the sums below in range.
		constexpr std::int64_t frameVerifierDepthLimit = 0x7FFFFFFF;
		constexpr std::uint8_t frameVerifierObjectSlots = 64;

		enum class FrameOpFlow : std::uint8_t
		{
			Next,	 // continues with the next instruction
			Special, // the verifier works the effect out from the instruction
			Invalid, // no such opcode
		};

		struct FrameOpEffect
		{
			std::uint8_t pop = 0;
			std::uint8_t push = 0;
			FrameOpFlow flow = FrameOpFlow::Invalid;
			// Bytes a frame-base location of this opcode reads or writes.
			std::uint8_t localWidth = 1;
		};

		// The stack effects of the fixed opcodes: bytes popped (the first value
		// removed is the top), then bytes pushed.
		constexpr std::array<FrameOpEffect, 256> makeFrameOpEffects()
		{
			std::array<FrameOpEffect, 256> table{};
			const auto set = [&](std::initializer_list<int> opcodes, int pop, int push, int width = 1)
			{
				for (const int opcode : opcodes)
					table[opcode] = FrameOpEffect{static_cast<std::uint8_t>(pop), static_cast<std::uint8_t>(push), FrameOpFlow::Next,
												  static_cast<std::uint8_t>(width)};
			};
			const auto special = [&](std::initializer_list<int> opcodes)
			{
				for (const int opcode : opcodes)
					table[opcode].flow = FrameOpFlow::Special;
			};
			// Constants, pops and duplicates of fixed size.
			set({0, 1}, 0, 4);
			set({2}, 0, 8);
			set({3}, 0, 16);
			set({4}, 4, 0);
			set({5}, 8, 0);
			set({6}, 16, 0);
			set({103}, 4, 8);
			set({104}, 8, 16);
			set({105}, 16, 32);
			// Initialisations and destructions in place.
			set({8}, 0, 0, 4);
			set({9}, 0, 0, 1);
			set({10}, 0, 0, 32);
			set({11}, 0, 0, 1);
			set({12}, 0, 0, 8);
			set({13}, 0, 0, 16);
			set({14, 15, 16, 17, 18, 19, 20, 122, 123, 124, 125}, 0, 0);
			set({21, 126}, 0, 0, 72);
			set({119}, 0, 0, 32);
			set({120}, 0, 0, 1);
			set({121, 127}, 0, 0, 8);
			// Stores: local, static and this forms take the value; indirect
			// forms the destination address under it as well.
			set({22}, 4, 0, 4);
			set({23}, 4, 0, 1);
			set({24, 58}, 8, 0, 32);
			set({25}, 8, 0, 1);
			set({26, 27}, 8, 0, 8);
			set({28}, 16, 0, 16);
			set({29, 30, 50, 51}, 4, 0);
			set({31, 32, 33, 34, 52, 53, 54, 55, 57, 60, 61}, 8, 0);
			set({35, 56}, 16, 0);
			set({43, 44}, 12, 0);
			set({45, 46, 47, 48, 59}, 16, 0);
			set({49}, 24, 0);
			// Array element stores: value, index, array address.
			set({36, 37}, 16, 0);
			set({38, 39, 40, 41}, 20, 0);
			set({42}, 28, 0);
			// Loads by location.
			set({62}, 0, 4, 4);
			set({63}, 0, 4, 1);
			set({64}, 0, 8, 8);
			set({65}, 0, 8, 1);
			set({66}, 0, 16, 16);
			set({67, 68}, 8, 4);
			set({69, 70}, 8, 8);
			set({71}, 8, 16);
			set({74, 75, 81, 82}, 0, 4);
			set({76, 77, 83, 84}, 0, 8);
			set({78, 85}, 0, 16);
			// Delegates: size and value by location.
			set({72}, 8, 4);
			set({73}, 12, 16);
			set({79, 86}, 0, 4);
			set({80, 87}, 4, 16);
			set({88}, 0, 8);
			set({89}, 0, 4);
			// Arrays and constant tables.
			set({90, 91}, 8, 4);
			set({92, 93}, 12, 4);
			set({94, 96}, 12, 8);
			set({95}, 12, 16);
			set({97, 98}, 4, 4);
			set({99, 100, 102}, 4, 8);
			set({101}, 4, 16);
			set({183}, 4, 4);
			set({184}, 8, 4);
			// Reads and copies through an address.
			set({107, 108}, 8, 4);
			set({109}, 8, 8);
			set({110}, 8, 16);
			set({111, 112}, 12, 0);
			set({113, 114, 115, 116, 118}, 16, 0);
			set({117}, 24, 0);
			// Arithmetic, comparisons, tests, conversions and casts.
			set({128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138}, 8, 4);
			set({139, 164, 165}, 4, 4);
			set({140, 142}, 8, 0);
			set({141, 143}, 0, 0, 4);
			set({144, 145, 146, 147, 148, 149}, 8, 4);
			set({150, 151, 152, 153, 154, 155, 158, 159}, 16, 4);
			set({156, 157}, 32, 4);
			set({160, 161, 162, 163, 166}, 8, 4);
			set({167, 168, 169, 170, 199}, 8, 8);
			// Swaps.
			set({174, 175}, 8, 8);
			set({176}, 16, 16);
			// Entries, delegates and slots.
			set({189, 195, 204}, 8, 0);
			set({190, 191, 193, 196, 197, 205, 206, 207, 209, 210}, 0, 0);
			set({198, 229, 230, 232, 233}, 16, 0);
			set({228, 231}, 24, 0);
			set({201}, 8, 4);
			set({202, 203}, 0, 4);
			// Yields and timers.
			set({214}, 0, 0, 8);
			set({215}, 0, 4, 4);
			special({7, 106, 171, 172, 173, 177, 178, 179, 180, 181, 182, 185, 186, 187, 188, 192, 200, 208, 211, 212, 213, 216, 217, 220, 221,
					 222, 223, 224, 225, 226, 227});
			table[216].localWidth = 72;
			table[217].localWidth = 72;
			return table;
		}

		constexpr std::array<FrameOpEffect, 256> frameOpEffects = makeFrameOpEffects();

		// The entries of the table an index selects (table loads and jump
		// tables, which do not check the index themselves); -1 for other instructions.
		std::int64_t frameTableCount(const BaseInstruction& instruction, std::uint8_t opcode)
		{
			if (opcode != 182 && (opcode < 97 || opcode > 102))
				return -1;
			for (const BaseInstructionComposite* operand : instruction.GetOperands())
			{
				if (const auto* jumps = dynamic_cast<const CDataComposite<JumpTableCDataEntry>*>(operand))
					return jumps->GetEntry().GetLabels().Size();
				if (const auto* bytes = dynamic_cast<const CDataComposite<TableCDataEntry<std::uint8_t>>*>(operand))
					return bytes->GetEntry().GetElements().Size();
				if (const auto* ints = dynamic_cast<const CDataComposite<TableCDataEntry<std::int32_t>>*>(operand))
					return ints->GetEntry().GetElements().Size();
				if (const auto* floats = dynamic_cast<const CDataComposite<TableCDataEntry<float>>*>(operand))
					return floats->GetEntry().GetElements().Size();
				if (const auto* strings = dynamic_cast<const CDataComposite<TableCDataEntry<std::u16string>>*>(operand))
					return strings->GetEntry().GetElements().Size();
				if (const auto* pointer = dynamic_cast<const CDataPointerComposite*>(operand))
					if (const auto* values = dynamic_cast<const ValuesCDataEntry*>(&pointer->GetEntry()))
						return values->GetCount();
			}
			return -1;
		}

		struct FrameFlowState
		{
			std::int64_t depth = -1;
			// SetFrame levels open: frame-base locations then address the inner frame.
			std::uint32_t innerFrames = 0;
		};

		class FrameVerifier
		{
		public:
			FrameVerifier(const IntermediateEntryFrame& frame, const EntryFrameVerifyContext& context,
						  std::unordered_set<const IntermediateEntryFrame*>& checked)
				: m_frame(frame), m_context(context), m_checked(checked), m_instructions(frame.GetInstructions())
			{
			}

			std::uint32_t Run()
			{
				m_checked.insert(&m_frame);
				if (m_instructions.Size() == 0)
					Refuse("the frame has no instructions");
				PlaceLabels();
				m_states.assign(m_instructions.Size(), FrameFlowState{});
				Reach(0, FrameFlowState{0, 0}, 0);
				while (!m_work.empty())
				{
					const std::uint32_t index = m_work.back();
					m_work.pop_back();
					Step(index);
				}
				return static_cast<std::uint32_t>(m_greatest);
			}

		private:
			[[noreturn]] void Refuse(const std::string& reason) const { throw EntryFrameRefused(sys::toUtf8(m_frame.GetName()), reason); }
			[[noreturn]] void Refuse(std::uint32_t index, const std::string& reason) const
			{
				Refuse(sys::format("instruction {} ({}): {}", index, NameOf(*m_instructions[index]), reason));
			}

			static std::string NameOf(const BaseInstruction& instruction)
			{
				if (const auto* opcode = dynamic_cast<const OpcodeInstruction*>(&instruction))
					return std::string(opcode->GetDisplayName().data(), opcode->GetDisplayName().size());
				return "label";
			}

			// Every label is placed once in this frame, and every label an
			// instruction refers to is one of them.
			void PlaceLabels()
			{
				for (std::uint32_t i = 0; i < m_instructions.Size(); ++i)
					if (const auto* place = dynamic_cast<const PlaceLabelInstruction*>(m_instructions[i].Get()))
						if (!m_labels.emplace(&place->GetLabel(), i).second)
							Refuse(i, "label placed twice");
				for (std::uint32_t i = 0; i < m_instructions.Size(); ++i)
					for (const BaseInstructionComposite* operand : m_instructions[i]->GetOperands())
					{
						if (const auto* label = dynamic_cast<const LabelInstructionComposite*>(operand))
							LabelIndex(i, &label->GetLabel());
						else if (const auto* table = dynamic_cast<const CDataComposite<JumpTableCDataEntry>*>(operand))
						{
							if (table->GetEntry().GetLabels().IsEmpty())
								Refuse(i, "jump table without labels");
							for (const Label* target : table->GetEntry().GetLabels())
								LabelIndex(i, target);
						}
					}
			}

			std::uint32_t LabelIndex(std::uint32_t index, const Label* label) const
			{
				const auto found = label ? m_labels.find(label) : m_labels.end();
				if (found == m_labels.end())
					Refuse(index, "jump to a label that is not placed in this frame");
				return found->second;
			}

			void Reach(std::uint32_t from, FrameFlowState state, std::uint32_t to)
			{
				if (to >= m_instructions.Size())
					Refuse(from, "control runs off the end of the frame");
				FrameFlowState& known = m_states[to];
				if (known.depth < 0)
				{
					known = state;
					m_work.push_back(to);
				}
				else if (known.depth != state.depth || known.innerFrames != state.innerFrames)
					Refuse(to, sys::format("stack depths {} and {} meet here", known.depth, state.depth));
			}

			void ReachLabel(std::uint32_t from, FrameFlowState state, const Label& label) { Reach(from, state, LabelIndex(from, &label)); }

			// Takes `pop` bytes, then leaves `push`; the frame link and the caller's data are never reached.
			FrameFlowState Apply(std::uint32_t index, FrameFlowState state, std::int64_t pop, std::int64_t push)
			{
				if (pop > state.depth)
					Refuse(index, sys::format("pops {} bytes with {} on the stack of the frame", pop, state.depth));
				state.depth += push - pop;
				if (state.depth > frameVerifierDepthLimit)
					Refuse(index, sys::format("stack depth {} too large", state.depth));
				m_greatest = std::max(m_greatest, state.depth);
				return state;
			}

			void Step(std::uint32_t index)
			{
				const BaseInstruction& instruction = *m_instructions[index];
				FrameFlowState state = m_states[index];
				const auto* op = dynamic_cast<const OpcodeInstruction*>(&instruction);
				if (!op)
				{
					Reach(index, state, index + 1);
					return;
				}
				const std::uint8_t opcode = fromOpCode(op->GetOpCode());
				const FrameOpEffect& effect = frameOpEffects[opcode];
				if (effect.flow == FrameOpFlow::Invalid)
					Refuse(index, sys::format("opcode {} has no code form", opcode));
				CheckIndices(index, instruction, opcode, state);
				if (effect.flow == FrameOpFlow::Next)
				{
					Reach(index, Apply(index, state, effect.pop, effect.push), index + 1);
					return;
				}
				StepSpecial(index, instruction, opcode, state);
			}

			void StepSpecial(std::uint32_t index, const BaseInstruction& instruction, std::uint8_t opcode, FrameFlowState state)
			{
				const auto labelOf = [&]() -> const Label&
				{
					for (const BaseInstructionComposite* operand : instruction.GetOperands())
						if (const auto* label = dynamic_cast<const LabelInstructionComposite*>(operand))
							return label->GetLabel();
					Refuse(index, "jump without a label");
				};
				switch (opcode)
				{
				case 7:
				{
					const std::int64_t size = static_cast<const PopInstruction&>(instruction).GetSize();
					Reach(index, Apply(index, state, size, 0), index + 1);
					return;
				}
				case 106:
				{
					const std::int64_t size = static_cast<const DupInstruction&>(instruction).GetSize();
					Reach(index, Apply(index, state, size, 2 * size), index + 1);
					return;
				}
				case 171:
				{
					const std::int64_t size = static_cast<const AddSpaceInstruction&>(instruction).GetValue();
					Reach(index, Apply(index, state, 0, std::max<std::int64_t>(size, 4)), index + 1);
					return;
				}
				case 172:
				{
					const std::int64_t distance = static_cast<const CopyDwordToTopInstruction&>(instruction).GetValue();
					Reach(index, Apply(index, state, distance + 8, distance + 16), index + 1);
					return;
				}
				case 173:
				{
					const std::int64_t distance = static_cast<const MoveDwordToTopInstruction&>(instruction).GetValue();
					Reach(index, Apply(index, state, distance + 8, distance + 8), index + 1);
					return;
				}
				case 177:
				case 211:
					ReachLabel(index, Apply(index, state, 0, 0), labelOf());
					return;
				case 178:
				case 179:
				case 212:
				case 213:
				{
					const FrameFlowState after = Apply(index, state, 4, 0);
					ReachLabel(index, after, labelOf());
					Reach(index, after, index + 1);
					return;
				}
				case 180:
				case 181:
					// The value stays for the jump's target and goes when the jump is not taken.
					ReachLabel(index, Apply(index, state, 4, 4), labelOf());
					Reach(index, Apply(index, state, 4, 0), index + 1);
					return;
				case 200:
					ReachLabel(index, Apply(index, state, 8, 0), labelOf());
					Reach(index, Apply(index, state, 8, 8), index + 1);
					return;
				case 182:
				{
					const FrameFlowState after = Apply(index, state, 4, 0);
					for (const Label* target : static_cast<const JumpTableInstruction&>(instruction).GetLabels())
						ReachLabel(index, after, *target);
					return;
				}
				case 216:
				{
					const auto& multiplex = static_cast<const BeginMultiplexInstruction&>(instruction);
					if (multiplex.GetLabels().IsEmpty())
						Refuse(index, "multiplex without branches");
					for (const Label* branch : multiplex.GetLabels())
						ReachLabel(index, state, *branch);
					ReachLabel(index, state, multiplex.GetExitLabel());
					return;
				}
				case 217:
				{
					const FrameFlowState after = Apply(index, state, 4, 0);
					ReachLabel(index, after, static_cast<const BeginMultiplexDynamicInstruction&>(instruction).GetExitLabel());
					Reach(index, after, index + 1);
					return;
				}
				case 185:
				{
					const auto& call = static_cast<const CallNativeInstruction&>(instruction);
					const SymbolRegistry::NativeCallEntry* native = SymbolRegistry::TryGetNativeCall(call.GetName());
					if (!native || !native->hasStackEffect)
						Refuse(index, sys::format("native '{}' has no known stack effect", call.GetName()));
					Reach(index, Apply(index, state, native->popped, native->pushed), index + 1);
					return;
				}
				case 186:
				case 187:
				case 188:
				{
					const auto& call = static_cast<const CallFunctorInstruction&>(instruction);
					const SymbolRegistry::FunctorEntry* functor = SymbolRegistry::TryGetFunctor(call.GetName());
					if (!functor || !functor->entry)
						Refuse(index, sys::format("functor '{}' has no known stack effect", call.GetName()));
					const FunctorStackEffect stackEffect = functor->entry->GetStackEffect();
					Reach(index, Apply(index, state, stackEffect.popped, stackEffect.pushed), index + 1);
					return;
				}
				case 192:
					StepDirectCall(index, static_cast<const CallInstruction&>(instruction), state);
					return;
				case 208:
					if (state.depth != 0 || state.innerFrames != 0)
						Refuse(index, sys::format("returns with {} bytes on the stack of the frame", state.depth));
					return;
				case 223:
					ReachLabel(index, state, *static_cast<const StackUnwindInstruction&>(instruction).GetGuardLabel());
					return;
				case 220:
				case 221:
				case 222:
				case 224:
				case 225:
					// Control goes on at a resume or cleanup address, or leaves the frame.
					return;
				case 226:
				{
					FrameFlowState after = Apply(index, state, 0, 8);
					++after.innerFrames;
					Reach(index, after, index + 1);
					return;
				}
				case 227:
				{
					if (state.innerFrames == 0)
						Refuse(index, "restores a frame that was never set");
					FrameFlowState after = Apply(index, state, 8, 0);
					--after.innerFrames;
					Reach(index, after, index + 1);
					return;
				}
				default:
					Refuse(index, sys::format("opcode {} has no code form", opcode));
				}
			}

			void StepDirectCall(std::uint32_t index, const CallInstruction& call, FrameFlowState state)
			{
				const CallableAddress& callable = call.GetAddress();
				const bool sized = callable.GetArgumentSize() != CallableAddress::NO_SIZE && callable.GetResultSize() != CallableAddress::NO_SIZE;
				const std::int64_t above = sized ? std::int64_t(callable.GetArgumentSize()) + callable.GetResultSize() : 0;
				// The callee's arguments and results lie in this frame's stack.
				Apply(index, state, above, above);
				if (m_context.findCallee)
					if (const IntermediateEntryFrame* callee = m_context.findCallee(callable); callee && !m_checked.contains(callee))
					{
						EntryFrameVerifyContext calleeContext = m_context;
						calleeContext.argumentSize = sized ? static_cast<std::uint32_t>(above) : EntryFrameVerifyContext::Unknown;
						FrameVerifier(*callee, calleeContext, m_checked).Run();
					}
				Reach(index, state, index + 1);
			}

			void CheckLocal(std::uint32_t index, const LocalLocation& local, std::uint8_t width, const FrameFlowState& state) const
			{
				if (!local.IsValid())
					Refuse(index, "local without an offset");
				// Inside SetFrame the offsets address the inner frame, whose size the frame does not record.
				if (state.innerFrames != 0)
					return;
				const std::int64_t offset = local.GetOffset();
				if (offset > 0)
				{
					if (offset > m_frame.GetLocalVariableSize() || offset < width)
						Refuse(index, sys::format("local at offset {} outside the {} bytes of locals", offset, m_frame.GetLocalVariableSize()));
				}
				else if (m_context.argumentSize != EntryFrameVerifyContext::Unknown && width - offset > 16 + std::int64_t(m_context.argumentSize))
					Refuse(index, sys::format("local at offset {} beyond the frame header and {} bytes of arguments", offset, m_context.argumentSize));
			}

			void CheckStatic(std::uint32_t index, const StaticLocation& location) const
			{
				if (!location.variable)
					Refuse(index, "static location not resolved");
			}

			void CheckIndices(std::uint32_t index, const BaseInstruction& instruction, std::uint8_t opcode, const FrameFlowState& state) const
			{
				const std::uint8_t width = frameOpEffects[opcode].localWidth;
				for (const BaseInstructionComposite* operand : instruction.GetOperands())
				{
					if (const auto* location = dynamic_cast<const LocationInstructionComposite*>(operand))
					{
						if (const auto* local = std::get_if<LocalLocation>(&location->GetLocation().GetStorage()))
							CheckLocal(index, *local, width, state);
						else if (const auto* global = std::get_if<StaticLocation>(&location->GetLocation().GetStorage()))
							CheckStatic(index, *global);
					}
					else if (const auto* variable = dynamic_cast<const VariableLocationInstructionComposite*>(operand))
					{
						if (const auto* local = std::get_if<LocalLocation>(&variable->GetLocation().GetStorage()))
							CheckLocal(index, *local, width, state);
					}
					else if (const auto* local = dynamic_cast<const LocalInstructionComposite*>(operand))
						CheckLocal(index, local->GetLocation(), width, state);
					else if (const auto* global = dynamic_cast<const StaticVariableComposite*>(operand))
						CheckStatic(index, global->GetLocation());
				}
				CheckTableIndex(index, instruction, opcode);
				switch (opcode)
				{
				case 201:
				case 202:
				case 204:
				case 205:
				{
					const std::uint8_t slot = opcode <= 202 ? static_cast<const IsEntryActiveInstruction&>(instruction).GetSlot()
															: static_cast<const InterruptEntryInstruction&>(instruction).GetSlot();
					if (slot >= frameVerifierObjectSlots)
						Refuse(index, sys::format("entry slot {} of an object (slots 0 to 63)", slot));
					break;
				}
				case 209:
					if (static_cast<const BeginYieldFrameInstruction&>(instruction).GetFirst() >= frameVerifierObjectSlots)
						Refuse(index, sys::format("entry slot {} of an object (slots 0 to 63)",
												  static_cast<const BeginYieldFrameInstruction&>(instruction).GetFirst()));
					break;
				case 193:
					if (m_context.virtualSlotCount != EntryFrameVerifyContext::Unknown &&
						static_cast<const CallVirtualInstruction&>(instruction).GetValue() >= m_context.virtualSlotCount)
						Refuse(index, sys::format("virtual slot {} outside the class's {} slots",
												  static_cast<const CallVirtualInstruction&>(instruction).GetValue(), m_context.virtualSlotCount));
					break;
				default:
					break;
				}
			}

			// An index checked or pushed right before a table access must lie in the table.
			void CheckTableIndex(std::uint32_t index, const BaseInstruction& instruction, std::uint8_t opcode) const
			{
				const std::int64_t count = frameTableCount(instruction, opcode);
				if (count < 0 || index == 0)
					return;
				const BaseInstruction& previous = *m_instructions[index - 1];
				if (count == 0)
					Refuse(index, "table without entries");
				if (const auto* range = dynamic_cast<const InspectInRangeInstruction*>(&previous))
				{
					if (range->GetBound() > count)
						Refuse(index, sys::format("range check admits {} entries of a table of {}", range->GetBound(), count));
				}
				else if (const auto* constant = dynamic_cast<const PushIntConstInstruction*>(&previous))
				{
					if (constant->GetValue() < 0 || constant->GetValue() >= count)
						Refuse(index, sys::format("index {} outside a table of {}", constant->GetValue(), count));
				}
			}

			const IntermediateEntryFrame& m_frame;
			const EntryFrameVerifyContext& m_context;
			std::unordered_set<const IntermediateEntryFrame*>& m_checked;
			sys::ArrayView<const sys::Pointer<BaseInstruction>, std::uint32_t> m_instructions;
			std::unordered_map<const Label*, std::uint32_t> m_labels;
			std::vector<FrameFlowState> m_states;
			std::vector<std::uint32_t> m_work;
			std::int64_t m_greatest = 0;
		};
	}

	std::uint32_t verifyEntryFrame(const IntermediateEntryFrame& frame, const EntryFrameVerifyContext& context)
	{
		std::unordered_set<const IntermediateEntryFrame*> checked;
		return FrameVerifier(frame, context, checked).Run();
	}
}
