#include "engine/Event/Bytecode/BytecodeOptimizer.h"

#include "engine/Core/Timer.h"
#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/CDataEntries.h"
#include "engine/Event/Compile/LocalVariableLifetimeRecord.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vl::event
{
	namespace
	{
		using OptimizerConstant = LoadConstantKnownValueOutputOperation::Value;

		template <class T>
		const T* optimizerPart(const IActionOperation* action) noexcept
		{
			return dynamic_cast<const T*>(action);
		}
		template <class T>
		const T* optimizerPart(const IOutputOperation* output) noexcept
		{
			return dynamic_cast<const T*>(output);
		}
		const IConsumeStackSpaceInputOperation* consumedInput(const InstructionOperationDescription& description) noexcept
		{
			return dynamic_cast<const IConsumeStackSpaceInputOperation*>(description.input.Get());
		}
		const LoadConstantKnownValueOutputOperation* knownConstantOutput(const InstructionOperationDescription& description) noexcept
		{
			return optimizerPart<LoadConstantKnownValueOutputOperation>(description.output.Get());
		}

		// Bytes of a value kind: byte, word, dword, qword; 0 for the others.
		std::uint32_t valueKindWidth(std::uint8_t kind) noexcept
		{
			constexpr std::uint32_t widths[] = {1, 4, 8, 16};
			return kind < 4 ? widths[kind] : 0;
		}
		// A value of fewer than 4 bytes still fills a 4-byte stack slot.
		std::uint32_t stackSlotSize(std::uint32_t bytes) noexcept { return bytes < 4 ? 4 : bytes; }

		// The bytes a constant occupies where it is stored.
		std::uint32_t constantWidth(const OptimizerConstant& value) noexcept
		{
			switch (value.index())
			{
			case 0:
				return 1;
			case 1:
			case 2:
				return 4;
			case 4:
				return 16;
			default:
				return 8;
			}
		}

		template <class T, class... Args>
		sys::Pointer<BaseInstruction> makeOptimized(Args&&... args)
		{
			return impl::makeInstruction<T>(std::forward<Args>(args)...);
		}

		sys::Pointer<BaseInstruction> makeOptimizedPop(std::uint32_t bytes) { return makeOptimized<PopInstruction>(bytes); }
		sys::Pointer<BaseInstruction> makeOptimizedAddSpace(std::uint32_t bytes) { return makeOptimized<AddSpaceInstruction>(bytes); }

		sys::Pointer<BaseInstruction> makeOptimizedLoad(std::uint32_t width, const TargetLocation& location)
		{
			switch (width)
			{
			case 1:
				return makeOptimized<LoadByteInstruction>(location);
			case 4:
				return makeOptimized<LoadWordInstruction>(location);
			case 8:
				return makeOptimized<LoadDwordInstruction>(location);
			default:
				return makeOptimized<LoadQwordInstruction>(location);
			}
		}

		// Kind 4 is the reference itself.
		sys::Pointer<BaseInstruction> makeOptimizedLoadOfKind(std::uint8_t kind, const TargetLocation& location)
		{
			if (kind == ILoadVariableValueOutputOperation::Reference)
				return makeOptimized<LoadAsRefInstruction>(location);
			return makeOptimizedLoad(valueKindWidth(kind), location);
		}

		sys::Pointer<BaseInstruction> makeOptimizedElementLoad(std::uint32_t width)
		{
			switch (width)
			{
			case 1:
				return makeOptimized<LoadArrayByteInstruction>();
			case 4:
				return makeOptimized<LoadArrayWordInstruction>();
			case 8:
				return makeOptimized<LoadArrayDwordInstruction>();
			default:
				return makeOptimized<LoadArrayQwordInstruction>();
			}
		}

		sys::Pointer<BaseInstruction> makeOptimizedRead(std::uint8_t kind)
		{
			switch (kind)
			{
			case 0:
				return makeOptimized<ReadByteInstruction>();
			case 1:
				return makeOptimized<ReadWordInstruction>();
			case 2:
				return makeOptimized<ReadDwordInstruction>();
			default:
				return makeOptimized<ReadQwordInstruction>();
			}
		}

		sys::Pointer<BaseInstruction> makeOptimizedInit(OperationValueType type, const TargetVariableLocation& location)
		{
			switch (type.kind)
			{
			case 0:
				return makeOptimized<InitByteInstruction>(location);
			case 1:
				return makeOptimized<InitWordInstruction>(location);
			case 3:
				return makeOptimized<InitQwordInstruction>(location);
			case 4:
				return makeOptimized<InitStringInstruction>(location);
			case 5:
				return makeOptimized<InitStructInstruction>(location, type.subType);
			default:
				// Dwords and object references: eight zero bytes.
				return makeOptimized<InitDwordInstruction>(location);
			}
		}

		sys::Pointer<BaseInstruction> makeOptimizedStore(OperationValueType type, const TargetLocation& location, bool flag)
		{
			switch (type.kind)
			{
			case 0:
				return makeOptimized<StoreByteInstruction>(location);
			case 1:
				return makeOptimized<StoreWordInstruction>(location);
			case 2:
				return makeOptimized<StoreDwordInstruction>(location);
			case 3:
				return makeOptimized<StoreQwordInstruction>(location);
			case 4:
				return makeOptimized<StoreStringInstruction>(location, flag);
			case 5:
				return makeOptimized<StoreStructInstruction>(location, type.subType, flag);
			default:
				return makeOptimized<StoreObjectInstruction>(location, type.subType, flag);
			}
		}

		// The serial kind of the Store of a value kind.
		std::uint8_t storeSerialKindOf(std::uint8_t kind) noexcept
		{
			constexpr std::uint8_t kinds[] = {26, 27, 28, 29, 30, 32};
			return kind < 6 ? kinds[kind] : 31;
		}

		sys::Pointer<BaseInstruction> makeOptimizedPush(const OptimizerConstant& value)
		{
			return std::visit(
				[](const auto& constant) -> sys::Pointer<BaseInstruction>
				{
					using T = std::decay_t<decltype(constant)>;
					if constexpr (std::is_same_v<T, std::uint8_t>)
						return makeOptimized<PushByteConstInstruction>(constant);
					else if constexpr (std::is_same_v<T, std::int32_t>)
						return makeOptimized<PushIntConstInstruction>(constant);
					else if constexpr (std::is_same_v<T, float>)
						return makeOptimized<PushFloatConstInstruction>(constant);
					else if constexpr (std::is_same_v<T, std::uint64_t>)
						return makeOptimized<PushDwordConstInstruction>(constant);
					else if constexpr (std::is_same_v<T, uint128_t>)
						return makeOptimized<PushQwordConstInstruction>(constant);
					else
						return makeOptimized<PushStringValueInstruction>(StringCDataEntry(*constant));
				},
				value);
		}

		// A frame slot (compared by offset and segment: neighbouring slots
		// belong to different locals) or a member offset, moved by n bytes.
		TargetVariableLocation initMovedUp(const TargetVariableLocation& location, std::uint32_t n)
		{
			if (const auto* local = std::get_if<LocalLocation>(&location.GetStorage()))
				return TargetVariableLocation(*local + n);
			return TargetVariableLocation(ThisLocation{std::get<ThisLocation>(location.GetStorage()).offset + n});
		}
		TargetVariableLocation initMovedDown(const TargetVariableLocation& location, std::uint32_t n)
		{
			if (const auto* local = std::get_if<LocalLocation>(&location.GetStorage()))
				return TargetVariableLocation(*local - n);
			return TargetVariableLocation(ThisLocation{std::get<ThisLocation>(location.GetStorage()).offset - n});
		}
		bool sameInitSlot(const TargetVariableLocation& a, const TargetVariableLocation& b)
		{
			const auto* localA = std::get_if<LocalLocation>(&a.GetStorage());
			const auto* localB = std::get_if<LocalLocation>(&b.GetStorage());
			if (localA && localB)
				return localA->GetOffset() == localB->GetOffset() && localA->GetSegment() == localB->GetSegment();
			if (localA || localB)
				return false;
			return std::get<ThisLocation>(a.GetStorage()).offset == std::get<ThisLocation>(b.GetStorage()).offset;
		}

		const LocalLocation* frameLocalOf(const TargetLocation& location) noexcept
		{
			const LocalLocation* local = location.TryGetLocal();
			return local && local->GetOffset() > 0 ? local : nullptr;
		}
		const LocalLocation* frameLocalOf(const TargetVariableLocation& location) noexcept
		{
			const LocalLocation* local = std::get_if<LocalLocation>(&location.GetStorage());
			return local && local->GetOffset() > 0 ? local : nullptr;
		}
		bool isPoppedPointerAtZero(const TargetLocation& location) noexcept
		{
			const IndirectLocation* indirect = location.TryGetIndirect();
			return indirect && indirect->offset == 0;
		}

		// A guard label of a stack unwind is a target the operation model
		// does not list; its placement must stay while the unwind does.
		const Label* unwindGuardLabelOf(const BaseInstruction& instruction) noexcept
		{
			if (instruction.GetSerialKind() != InstructionKind<StackUnwindInstruction>::value)
				return nullptr;
			return static_cast<const StackUnwindInstruction&>(instruction).GetGuardLabel();
		}

		// Functor entries read and write locals through operands the model
		// does not describe.
		bool isFunctorCallInstruction(const BaseInstruction& instruction) noexcept
		{
			return instruction.GetSerialKind() == InstructionKind<CallFunctorInstruction>::value;
		}

		std::optional<std::int32_t> intConstantOf(const OptimizerConstant& value) noexcept
		{
			if (const auto* byte = std::get_if<std::uint8_t>(&value))
				return *byte;
			if (const auto* word = std::get_if<std::int32_t>(&value))
				return *word;
			return std::nullopt;
		}

		// deeper op top, as the instructions compute it; no value where the
		// instruction would raise a script error.
		std::optional<std::int32_t> foldIntConstants(std::uint8_t op, std::int32_t deeper, std::int32_t top) noexcept
		{
			const auto wide = [](std::uint32_t bits) { return static_cast<std::int32_t>(bits); };
			const std::uint32_t b = static_cast<std::uint32_t>(deeper), a = static_cast<std::uint32_t>(top);
			switch (op)
			{
			case MathOperation::Add:
				return wide(b + a);
			case MathOperation::Subtract:
				return wide(b - a);
			case MathOperation::Multiply:
				return wide(b * a);
			case MathOperation::Divide:
			case MathOperation::Modulo:
				if (top == 0 || (deeper == INT_MIN && top == -1))
					return std::nullopt;
				return op == MathOperation::Divide ? deeper / top : deeper % top;
			case MathOperation::ExclusiveOr:
				return wide(b ^ a);
			default:
				return std::nullopt;
			}
		}

		float foldFloatConstants(std::uint8_t op, float deeper, float top) noexcept
		{
			switch (op)
			{
			case MathOperation::Add:
				return deeper + top;
			case MathOperation::Subtract:
				return deeper - top;
			case MathOperation::Multiply:
				return deeper * top;
			case MathOperation::Divide:
				return deeper / top;
			default:
				return std::fmod(deeper, top);
			}
		}

		const std::u16string& emptyConstantText()
		{
			static const std::u16string s_empty;
			return s_empty;
		}

		// The value an Init of the kind leaves in a local of the type; none for kinds without one.
		std::optional<OptimizerConstant> initialValueOf(std::uint8_t kind, const LocalDeclaration& local)
		{
			switch (kind)
			{
			case 0:
				return OptimizerConstant(std::uint8_t{0});
			case 1:
				if (local.type.type.GetType() == core::VariableType::Float)
					return OptimizerConstant(0.0f);
				return OptimizerConstant(std::int32_t{0});
			case 2:
				return OptimizerConstant(std::uint64_t{0});
			case 3:
				return OptimizerConstant(uint128_t{});
			case 4:
				return OptimizerConstant(&emptyConstantText());
			default:
				return std::nullopt;
			}
		}

		bool isDefaultConstant(const OptimizerConstant& value) { return LoadConstantKnownValueOutputOperation(value).IsDefaultValue(); }
	}

	// Run and edits

	void BytecodeOptimizer::Run()
	{
		const core::Timer timer;
		if (m_instructions.IsEmpty())
			return;
		m_vDescriptions.Reserve(m_instructions.Size());
		for (const auto& instruction : m_instructions)
			m_vDescriptions.PushBack(makeOperationDescription(*instruction));
		for (std::uint32_t i = 0; i < m_vDescriptions.Size(); ++i)
			if (const Label* label = At(i).GetLabel())
				m_mLabelPositions.emplace(label, i);
		if (m_pStats)
			m_pStats->instructionCount += static_cast<std::int32_t>(m_instructions.Size());
		do
		{
			m_changed = false;
			RemoveUnreachableCode();
			SimplifyJumpsAndPointerAccess();
			RemoveUnusedLabels();
			RunPeephole();
			ForwardLocalStores();
			SimplifySwapsAndCopies();
			PropagateLocalConstants();
			ResolveConstantBranches();
			while (!m_vRetired.IsEmpty())
				m_vRetired.PopBack();
		} while (m_changed);
		if (m_pStats)
			m_pStats->seconds = static_cast<float>(timer.Duration());
	}

	void BytecodeOptimizer::RemoveInstruction(std::uint32_t index)
	{
		if (m_notify)
			m_notify(*m_instructions[index], index + 1 < m_instructions.Size() ? m_instructions[index + 1].Get() : nullptr);
		m_instructions.Erase(index);
		m_vRetired.PushBack(std::move(m_vDescriptions[index]));
		m_vDescriptions.Erase(index);
		for (auto it = m_mLabelPositions.begin(); it != m_mLabelPositions.end();)
		{
			if (it->second == index)
				it = m_mLabelPositions.erase(it);
			else
			{
				if (it->second > index)
					--it->second;
				++it;
			}
		}
		if (m_pStats)
			++m_pStats->removedCount;
		m_changed = true;
	}

	void BytecodeOptimizer::ReplaceInstruction(std::uint32_t index, sys::Pointer<BaseInstruction> replacement)
	{
		BaseInstruction& old = *m_instructions[index];
		if (m_notify)
			m_notify(old, replacement.Get());
		replacement->SetSource(old.TakeSource());
		// A resume point stays one.
		replacement->SetYieldMark(old.GetYieldMark());
		m_instructions[index] = std::move(replacement);
		m_vRetired.PushBack(std::move(m_vDescriptions[index]));
		m_vDescriptions[index] = makeOperationDescription(*m_instructions[index]);
		if (m_pStats)
			++m_pStats->replacedCount;
		m_changed = true;
	}

	void BytecodeOptimizer::SwapInstructions(std::uint32_t a, std::uint32_t b)
	{
		std::swap(m_instructions[a], m_instructions[b]);
		std::swap(m_vDescriptions[a], m_vDescriptions[b]);
		for (auto& [label, position] : m_mLabelPositions)
		{
			if (position == a)
				position = b;
			else if (position == b)
				position = a;
		}
		if (m_pStats)
			++m_pStats->swappedCount;
		m_changed = true;
	}

	std::uint32_t BytecodeOptimizer::LabelPosition(const Label& label) const
	{
		const auto found = m_mLabelPositions.find(&label);
		if (found == m_mLabelPositions.end())
			throw std::out_of_range(sys::format("a jump in '{}' targets a label that is placed nowhere", sys::narrowString(m_name)));
		return found->second;
	}

	// Pass 1: code no path reaches, label placements included.

	void BytecodeOptimizer::RemoveUnreachableCode()
	{
		std::vector<std::uint8_t> marked(m_instructions.Size(), 0);
		std::vector<std::uint32_t> pending{0};
		while (!pending.empty())
		{
			std::uint32_t position = pending.back();
			pending.pop_back();
			while (position < m_instructions.Size() && !marked[position])
			{
				marked[position] = 1;
				if (const Label* guard = unwindGuardLabelOf(InstructionAt(position)))
					pending.push_back(LabelPosition(*guard));
				const auto* jump = optimizerPart<IJumpActionOperation>(At(position).action.Get());
				if (!jump)
				{
					++position;
					continue;
				}
				if (jump->CanFallThrough())
				{
					for (const Label* target : jump->EnumTargets())
						pending.push_back(LabelPosition(*target));
					++position;
					continue;
				}
				std::uint32_t next = static_cast<std::uint32_t>(m_instructions.Size());
				for (const Label* target : jump->EnumTargets())
				{
					next = LabelPosition(*target);
					break;
				}
				position = next;
			}
		}
		for (std::uint32_t i = static_cast<std::uint32_t>(marked.size()); i-- > 0;)
			if (!marked[i])
				RemoveInstruction(i);
	}

	// Pass 2: jumps to the next instruction, loads and stores through a popped pointer.

	void BytecodeOptimizer::SimplifyJumpsAndPointerAccess()
	{
		std::uint32_t i = 0;
		while (i < m_instructions.Size())
		{
			const InstructionOperationDescription& current = At(i);
			const std::uint8_t kind = InstructionAt(i).GetSerialKind();
			// Plain and conditional jumps only: the multiplex and null-check
			// jumps do more than jump, and a yield must still suspend.
			const bool plainJump = kind >= InstructionKind<JumpInstruction>::value && kind <= InstructionKind<JumpIfInspectNotNullInstruction>::value;
			const auto* jump = optimizerPart<SingleJumpActionOperation>(current.action.Get());
			if (jump && plainJump && i + 1 < m_instructions.Size() && At(i + 1).GetLabel() == jump->label)
			{
				if (const auto* input = consumedInput(current))
					ReplaceInstruction(i, makeOptimizedPop(input->GetSize()));
				else
					RemoveInstruction(i);
				continue;
			}
			if (const auto* load = optimizerPart<LoadVariableLocationValueOutputOperation>(current.output.Get()); load && isPoppedPointerAtZero(load->location))
			{
				if (load->valueKind == ILoadVariableValueOutputOperation::Reference)
				{
					RemoveInstruction(i);
					continue;
				}
				ReplaceInstruction(i, makeOptimizedRead(load->valueKind));
			}
			else if (const auto* store = optimizerPart<StoreVariableLocationValueActionOperation>(current.action.Get());
					 store && isPoppedPointerAtZero(store->location) && kind != storeSerialKindOf(store->type.kind))
				ReplaceInstruction(i, makeOptimizedStore(store->type, IndirectLocation{0}, store->flag));
			++i;
		}
	}

	// Pass 3: placements of labels nothing jumps to.

	void BytecodeOptimizer::RemoveUnusedLabels()
	{
		sys::HashSet<const Label*> targets;
		for (std::uint32_t i = 0; i < m_instructions.Size(); ++i)
		{
			if (const auto* jump = optimizerPart<IJumpActionOperation>(At(i).action.Get()))
				for (const Label* target : jump->EnumTargets())
					targets.insert(target);
			if (const Label* guard = unwindGuardLabelOf(InstructionAt(i)))
				targets.insert(guard);
		}
		for (std::uint32_t i = m_instructions.Size(); i-- > 0;)
		{
			const Label* label = At(i).GetLabel();
			if (label && label->keep == 0 && !targets.contains(label))
				RemoveInstruction(i);
		}
	}

	// Pass 4: rewrites of a small window of neighbours.

	void BytecodeOptimizer::RunPeephole()
	{
		std::uint32_t i = 0;
		while (i < m_instructions.Size())
		{
			std::uint32_t resume = i + 1;
			const bool neighbourFolds = i + 1 < m_instructions.Size() && !At(i).HasEffect() && !At(i + 1).HasEffect();
			if ((neighbourFolds && FoldStackSpace(i)) || FoldReversal(i) || FoldReferenceLoad(i) || FoldArrayReferenceRead(i) || StoreDefaultAsInit(i))
				resume = i;
			else if (MergeInits(i, resume))
				resume = i;
			else if (FoldMath(i))
				resume = i - 2;
			else if (FoldInvertBool(i))
				resume = i > 0 ? i - 1 : 0;
			i = resume;
		}
	}

	bool BytecodeOptimizer::FoldStackSpace(std::uint32_t index)
	{
		const InstructionOperationDescription& current = At(index);
		const InstructionOperationDescription& next = At(index + 1);
		const auto* produced = optimizerPart<IProduceStackSpaceOutputOperation>(current.output.Get());
		const auto* nextConsumed = consumedInput(next);
		if (produced && !next.HasOutput() && nextConsumed)
		{
			const std::uint32_t made = stackSlotSize(produced->GetSize());
			const std::uint32_t taken = nextConsumed->GetSize();
			// Popping part of a value leaves the rest of it, not a bare reservation.
			if (made <= taken || !produced->IsValue())
			{
				if (made == taken)
					RemoveInstruction(index + 1);
				else if (made < taken)
					ReplaceInstruction(index + 1, makeOptimizedPop(taken - made));
				else
					ReplaceInstruction(index + 1, makeOptimizedAddSpace(made - taken));
				if (const auto* input = consumedInput(current))
					ReplaceInstruction(index, makeOptimizedPop(input->GetSize()));
				else
					RemoveInstruction(index);
				return true;
			}
		}
		const std::int64_t reserved = next.GetReservedSpace();
		if (produced && !produced->IsValue() && reserved >= 0)
			return MergeStackAdjustments(index, produced->GetSize() + reserved);
		const auto* currentConsumed = consumedInput(current);
		if (!current.HasOutput() && currentConsumed)
		{
			const std::int64_t taken = currentConsumed->GetSize();
			if (next.HasOutput() && !next.HasInput() && reserved >= 0)
				return MergeStackAdjustments(index, reserved - taken);
			if (!next.HasOutput() && nextConsumed)
				return MergeStackAdjustments(index, -(taken + nextConsumed->GetSize()));
		}
		return false;
	}

	bool BytecodeOptimizer::MergeStackAdjustments(std::uint32_t index, std::int64_t net)
	{
		RemoveInstruction(index + 1);
		if (net == 0)
			RemoveInstruction(index);
		else if (net < 0)
			ReplaceInstruction(index, makeOptimizedPop(static_cast<std::uint32_t>(-net)));
		else
			ReplaceInstruction(index, makeOptimizedAddSpace(static_cast<std::uint32_t>(net)));
		return true;
	}

	bool BytecodeOptimizer::FoldReversal(std::uint32_t index)
	{
		const auto* reversible = dynamic_cast<const IReversableInstructionActionOperationComposite*>(At(index).action.Get());
		if (!reversible || index + 1 >= m_instructions.Size() || InstructionAt(index + 1).GetSerialKind() != reversible->GetReverseKind())
			return false;
		RemoveInstruction(index + 1);
		RemoveInstruction(index);
		return true;
	}

	bool BytecodeOptimizer::FoldReferenceLoad(std::uint32_t index)
	{
		const auto* reference = optimizerPart<LoadVariableLocationValueOutputOperation>(At(index).output.Get());
		if (!reference || reference->valueKind != ILoadVariableValueOutputOperation::Reference || index + 1 >= m_instructions.Size())
			return false;
		const TargetLocation location = reference->location;
		const InstructionOperationDescription& next = At(index + 1);
		if (optimizerPart<ReadReferenceActionOperation>(next.action.Get()))
		{
			const std::uint32_t width = optimizerPart<IProduceStackSpaceOutputOperation>(next.output.Get())->GetSize();
			RemoveInstruction(index + 1);
			ReplaceInstruction(index, makeOptimizedLoad(width, location));
			return true;
		}
		if (const auto* load = optimizerPart<LoadVariableLocationValueOutputOperation>(next.output.Get()))
		{
			if (const IndirectLocation* field = load->location.TryGetIndirect())
			{
				const std::uint8_t kind = load->valueKind;
				const TargetLocation moved = location.AddOffset(field->offset);
				RemoveInstruction(index + 1);
				ReplaceInstruction(index, makeOptimizedLoadOfKind(kind, moved));
				return true;
			}
		}
		const auto* step = optimizerPart<IncrementDecrementIntReferenceOperation>(next.action.Get());
		const LocalLocation* local = location.TryGetLocal();
		if (step && local)
		{
			const LocalLocation slot = *local;
			if (step->increment)
				ReplaceInstruction(index, makeOptimized<IncrementLocalIntInstruction>(slot));
			else
				ReplaceInstruction(index, makeOptimized<DecrementLocalIntInstruction>(slot));
			RemoveInstruction(index + 1);
			return true;
		}
		return false;
	}

	bool BytecodeOptimizer::FoldArrayReferenceRead(std::uint32_t index)
	{
		const auto* element = optimizerPart<LoadVariableArrayValueOutputOperation>(At(index).output.Get());
		if (!element || element->valueKind != ILoadVariableValueOutputOperation::Reference || index + 1 >= m_instructions.Size())
			return false;
		const InstructionOperationDescription& next = At(index + 1);
		if (!optimizerPart<ReadReferenceActionOperation>(next.action.Get()))
			return false;
		const std::uint32_t width = optimizerPart<IProduceStackSpaceOutputOperation>(next.output.Get())->GetSize();
		// The element loads step by their own width: a read of the first
		// field of a wider element must keep the element's stride.
		const auto& reference = static_cast<const LoadArrayAsRefInstruction&>(InstructionAt(index));
		if (reference.GetWidth() != width)
			return false;
		RemoveInstruction(index + 1);
		ReplaceInstruction(index, makeOptimizedElementLoad(width));
		return true;
	}

	bool BytecodeOptimizer::StoreDefaultAsInit(std::uint32_t index)
	{
		const auto* constant = optimizerPart<ILoadConstantValueOutputOperation>(At(index).output.Get());
		if (!constant || index + 1 >= m_instructions.Size() || !constant->IsDefaultValue())
			return false;
		const auto* store = optimizerPart<StoreVariableLocationValueActionOperation>(At(index + 1).action.Get());
		// A struct's default is what its constructor makes, not necessarily zero bytes.
		if (!store || !store->GetFlag() || store->type.kind == 5)
			return false;
		std::optional<TargetVariableLocation> variable;
		if (const LocalLocation* local = store->location.TryGetLocal())
			variable.emplace(*local);
		else if (const ThisLocation* member = store->location.TryGetThis())
			variable.emplace(*member);
		else
			return false;
		ReplaceInstruction(index + 1, makeOptimizedInit(store->type, *variable));
		RemoveInstruction(index);
		return true;
	}

	bool BytecodeOptimizer::MergeInits(std::uint32_t index, std::uint32_t& resume)
	{
		const auto* init = optimizerPart<InitValueActionOperation>(At(index).action.Get());
		if (!init)
			return false;
		if (index + 1 < m_instructions.Size())
		{
			const auto* destroy = optimizerPart<DestroyVariableLocationActionOperation>(At(index + 1).action.Get());
			const LocalLocation* initLocal = std::get_if<LocalLocation>(&init->location.GetStorage());
			const LocalLocation* destroyLocal = destroy ? destroy->location.TryGetLocal() : nullptr;
			if (initLocal && destroyLocal && *initLocal == *destroyLocal)
			{
				RemoveInstruction(index + 1);
				RemoveInstruction(index);
				return true;
			}
		}
		// Only primitive Inits fill their bytes with zeros; a string, struct
		// or multiplex Init is more than its width in zero bytes.
		if (init->type.kind > 3)
			return false;
		TargetVariableLocation low = init->location;
		std::uint32_t total = valueKindWidth(init->type.kind);
		std::uint32_t taken = 0;
		std::uint32_t j = index + 1;
		while (j < m_instructions.Size() && total <= 15)
		{
			const auto* following = optimizerPart<InitValueActionOperation>(At(j).action.Get());
			if (!following || following->type.kind > 3)
				break;
			const std::uint32_t width = valueKindWidth(following->type.kind);
			if (sameInitSlot(following->location, initMovedUp(low, total)))
				total += width;
			else if (sameInitSlot(following->location, initMovedDown(low, width)))
			{
				low = following->location;
				total += width;
			}
			else
				break;
			++taken;
			++j;
		}
		if (taken != 0 && (total == 4 || total == 8 || total == 16))
		{
			for (std::uint32_t k = index + taken; k > index; --k)
				RemoveInstruction(k);
			ReplaceInstruction(index, makeOptimizedInit(OperationValueType{static_cast<std::uint8_t>(total == 4 ? 1 : total == 8 ? 2 : 3)}, low));
			return true;
		}
		if (taken != 0)
			resume = j;
		return false;
	}

	bool BytecodeOptimizer::FoldMath(std::uint32_t index)
	{
		const auto* math = optimizerPart<MathOperation>(At(index).action.Get());
		if (!math || index < 2)
			return false;
		const auto* top = knownConstantOutput(At(index - 1));
		const auto* deeper = knownConstantOutput(At(index - 2));
		if (!top || !deeper)
			return false;
		sys::Pointer<BaseInstruction> result;
		if (math->isInt)
		{
			const std::optional<std::int32_t> a = intConstantOf(top->value), b = intConstantOf(deeper->value);
			if (!a || !b)
				return false;
			const std::optional<std::int32_t> folded = foldIntConstants(math->op, *b, *a);
			if (!folded)
				return false;
			result = makeOptimized<PushIntConstInstruction>(*folded);
		}
		else
		{
			const float* a = std::get_if<float>(&top->value);
			const float* b = std::get_if<float>(&deeper->value);
			if (!a || !b)
				return false;
			result = makeOptimized<PushFloatConstInstruction>(foldFloatConstants(math->op, *b, *a));
		}
		RemoveInstruction(index);
		RemoveInstruction(index - 1);
		ReplaceInstruction(index - 2, std::move(result));
		return true;
	}

	bool BytecodeOptimizer::FoldInvertBool(std::uint32_t index)
	{
		if (!optimizerPart<InvertBoolOperation>(At(index).action.Get()))
			return false;
		if (index + 1 < m_instructions.Size())
		{
			const auto* jump = optimizerPart<ResolvableJumpActionOperation>(At(index + 1).action.Get());
			if (jump && !jump->IsInspect())
			{
				const Label& label = *jump->label;
				switch (InstructionAt(index + 1).GetSerialKind())
				{
				case InstructionKind<JumpIfInstruction>::value:
					ReplaceInstruction(index + 1, makeOptimized<JumpIfNotInstruction>(label));
					break;
				case InstructionKind<JumpIfNotInstruction>::value:
					ReplaceInstruction(index + 1, makeOptimized<JumpIfInstruction>(label));
					break;
				case InstructionKind<YieldIfInstruction>::value:
					ReplaceInstruction(index + 1, makeOptimized<YieldIfNotInstruction>(label));
					break;
				default:
					ReplaceInstruction(index + 1, makeOptimized<YieldIfInstruction>(label));
					break;
				}
				RemoveInstruction(index);
				return true;
			}
		}
		if (index == 0)
			return false;
		const auto* constant = knownConstantOutput(At(index - 1));
		const std::uint8_t* byte = constant ? std::get_if<std::uint8_t>(&constant->value) : nullptr;
		if (!byte)
			return false;
		const std::uint8_t inverted = *byte == 0 ? 1 : 0;
		RemoveInstruction(index);
		ReplaceInstruction(index - 1, makeOptimized<PushByteConstInstruction>(inverted));
		return true;
	}

	// Pass 5: stores into locals whose value is read once, right away, or never.

	void BytecodeOptimizer::ForwardLocalStores()
	{
		const auto& declarations = m_pLifetime->vDeclarations;
		std::vector<std::uint32_t> reads(declarations.Size(), 0);
		for (std::uint32_t i = 0; i < m_instructions.Size(); ++i)
		{
			if (isFunctorCallInstruction(InstructionAt(i)))
				return;
			const InstructionOperationDescription& description = At(i);
			const LocalLocation* local = nullptr;
			std::uint8_t width = LocalVariableLifetimeRecord::AnyWidth;
			if (const auto* load = optimizerPart<LoadVariableLocationValueOutputOperation>(description.output.Get()))
			{
				local = frameLocalOf(load->location);
				if (load->valueKind != ILoadVariableValueOutputOperation::Reference)
					width = static_cast<std::uint8_t>(valueKindWidth(load->valueKind));
			}
			else if (const auto* modify = optimizerPart<ModifyVariableLocationValueActionOperation>(description.action.Get()))
			{
				local = frameLocalOf(modify->location);
				width = static_cast<std::uint8_t>(valueKindWidth(modify->type.kind));
			}
			if (local && m_pLifetime->Find(*local, width).matches)
				++reads[local->GetIdentity()];
		}
		std::uint32_t i = 0;
		while (i < m_instructions.Size())
		{
			const auto* store = optimizerPart<StoreVariableLocationValueActionOperation>(At(i).action.Get());
			const LocalLocation* local = store && store->type.kind <= 3 ? frameLocalOf(store->location) : nullptr;
			const auto match = local ? m_pLifetime->Find(*local, static_cast<std::uint8_t>(valueKindWidth(store->type.kind))) : LocalVariableLifetimeRecord::Match{};
			if (!match.matches || match.declaration->recorded != 0)
			{
				++i;
				continue;
			}
			const LocalLocation slot = *local;
			const std::uint8_t kind = store->type.kind;
			const std::uint32_t count = reads[slot.GetIdentity()];
			const auto* load = i + 1 < m_instructions.Size() ? optimizerPart<LoadVariableLocationValueOutputOperation>(At(i + 1).output.Get()) : nullptr;
			const bool loadsBack = load && load->valueKind == kind && load->location.TryGetLocal() && *load->location.TryGetLocal() == slot;
			if (loadsBack && count == 1)
			{
				RemoveInstruction(i + 1);
				RemoveInstruction(i);
				continue;
			}
			if (count == 0)
				ReplaceInstruction(i, makeOptimizedPop(LocalVariableLifetimeRecord::GetLocalSize(*match.declaration)));
			i += 2;
		}
	}

	// Pass 6: swaps of two plain values and copies through a fresh reference.

	void BytecodeOptimizer::SimplifySwapsAndCopies()
	{
		const auto plainValue = [this](std::uint32_t index) -> const ILoadValueOutputOperation*
		{
			const InstructionOperationDescription& description = At(index);
			if (description.HasInput() || description.HasEffect())
				return nullptr;
			return optimizerPart<ILoadValueOutputOperation>(description.output.Get());
		};
		for (std::uint32_t i = 2; i < m_instructions.Size(); ++i)
		{
			const InstructionOperationDescription& current = At(i);
			if (optimizerPart<SwapActionOperation>(current.action.Get()))
			{
				const ILoadValueOutputOperation* deeper = plainValue(i - 2);
				const ILoadValueOutputOperation* top = plainValue(i - 1);
				// Both values must be as wide as the slots the swap exchanges.
				const std::uint32_t width = consumedInput(current)->GetSize();
				if (deeper && top && stackSlotSize(deeper->GetSize()) == width && stackSlotSize(top->GetSize()) == width)
				{
					RemoveInstruction(i);
					SwapInstructions(i - 2, i - 1);
				}
				continue;
			}
			const auto* copy = optimizerPart<CopyValueActionOperation>(current.action.Get());
			if (!copy || !plainValue(i - 1))
				continue;
			const auto* reference = optimizerPart<LoadVariableLocationValueOutputOperation>(At(i - 2).output.Get());
			if (!reference || reference->valueKind != ILoadVariableValueOutputOperation::Reference || reference->location.IsIndirect())
				continue;
			ReplaceInstruction(i, makeOptimizedStore(copy->type, reference->location, copy->flag));
			RemoveInstruction(i - 2);
		}
	}

	// Pass 7: constants that locals are known to hold, loaded as constants.

	void BytecodeOptimizer::PropagateLocalConstants()
	{
		const auto& declarations = m_pLifetime->vDeclarations;
		const auto ownLocal = [this](const LocalLocation* local, std::uint32_t entry)
		{
			return local && local->GetIdentity() == entry && m_pLifetime->Find(*local).matches;
		};
		for (std::uint32_t entry = 0; entry < declarations.Size(); ++entry)
		{
			const LocalDeclaration& declaration = declarations[entry];
			if (declaration.type.kind != LocalVariableKind::Value)
				continue;
			const std::uint32_t localSize = LocalVariableLifetimeRecord::GetLocalSize(declaration);
			std::uint32_t first = 0;
			std::uint32_t last = m_instructions.Size();
			if (declarations.Size() >= 3)
			{
				bool firstFound = false;
				for (std::uint32_t i = 0; i < m_instructions.Size(); ++i)
				{
					const IActionOperation* action = At(i).action.Get();
					const auto* init = optimizerPart<InitValueActionOperation>(action);
					const auto* store = optimizerPart<StoreVariableLocationValueActionOperation>(action);
					const bool initialises = (init && ownLocal(frameLocalOf(init->location), entry)) ||
											 (store && store->GetFlag() && ownLocal(frameLocalOf(store->location), entry));
					if (!firstFound && initialises)
					{
						first = i;
						firstFound = true;
					}
					const auto* destroy = optimizerPart<DestroyVariableLocationActionOperation>(action);
					const LocalLocation* destroyed = destroy ? destroy->location.TryGetLocal() : nullptr;
					if (destroyed && destroyed->GetIdentity() == entry && i < last)
						last = i;
				}
			}
			std::optional<OptimizerConstant> known;
			std::uint32_t position = first;
			while (position < last && position < m_instructions.Size())
			{
				if (isFunctorCallInstruction(InstructionAt(position)))
					break;
				const InstructionOperationDescription& description = At(position);
				const IActionOperation* action = description.action.Get();
				if (const auto* init = optimizerPart<InitValueActionOperation>(action); init && ownLocal(frameLocalOf(init->location), entry))
				{
					const std::optional<OptimizerConstant> initial = initialValueOf(init->type.kind, declaration);
					if (!initial || valueKindWidth(init->type.kind) != localSize)
						break;
					if (known && isDefaultConstant(*known))
					{
						// The local holds its default already.
						RemoveInstruction(position);
						--last;
						continue;
					}
					known = initial;
				}
				else if (const auto* load = optimizerPart<LoadVariableLocationValueOutputOperation>(description.output.Get());
						 load && ownLocal(frameLocalOf(load->location), entry))
				{
					if (load->valueKind == ILoadVariableValueOutputOperation::Reference)
						break;
					if (known)
					{
						// The constant must be exactly what the load reads.
						if (valueKindWidth(load->valueKind) != constantWidth(*known) || localSize != constantWidth(*known))
							break;
						ReplaceInstruction(position, makeOptimizedPush(*known));
					}
				}
				else if (const auto* store = optimizerPart<StoreVariableLocationValueActionOperation>(action); store && ownLocal(frameLocalOf(store->location), entry))
				{
					const LoadConstantKnownValueOutputOperation* stored = position > 0 ? knownConstantOutput(At(position - 1)) : nullptr;
					if (!stored || valueKindWidth(store->type.kind) != constantWidth(stored->value))
						break;
					known = stored->value;
				}
				else if (const auto* modify = optimizerPart<ModifyVariableLocationValueActionOperation>(action); modify && ownLocal(frameLocalOf(modify->location), entry))
					break;
				else if (description.GetLabel() || optimizerPart<IJumpActionOperation>(action))
					break;
				++position;
			}
		}
	}

	// Pass 8: branches on constants and multiplexes whose branches all end at once.

	void BytecodeOptimizer::ResolveConstantBranches()
	{
		std::uint32_t i = 0;
		while (i < m_instructions.Size())
		{
			const InstructionOperationDescription& current = At(i);
			if (const auto* constant = knownConstantOutput(current); constant && i + 1 < m_instructions.Size())
			{
				const std::optional<std::int32_t> value = intConstantOf(constant->value);
				const auto* jump = optimizerPart<ResolvableJumpActionOperation>(At(i + 1).action.Get());
				if (value && *value != -1 && jump)
				{
					const ResolvableJumpActionOperation::Resolution resolution = jump->Resolve(*value != 0);
					if (!resolution.removeJump && jump->IsYield())
					{
						++i;
						continue;
					}
					if (resolution.removeJump)
						RemoveInstruction(i + 1);
					else
						ReplaceInstruction(i + 1, makeOptimized<JumpInstruction>(*jump->label));
					if (resolution.dropValue)
						RemoveInstruction(i);
					else
						++i;
					continue;
				}
			}
			if (const auto* multiplex = optimizerPart<BeginMultiplexActionOperation>(current.action.Get()); multiplex && multiplex->branches.count != 0)
			{
				std::vector<std::uint32_t> ends;
				bool everyBranchEnds = true;
				for (std::uint8_t b = 0; b < multiplex->branches.count && everyBranchEnds; ++b)
				{
					const std::uint32_t placed = LabelPosition(*multiplex->branches.labels[b]);
					everyBranchEnds = placed + 1 < m_instructions.Size() && optimizerPart<EndMultiplexActionOperation>(At(placed + 1).action.Get());
					if (everyBranchEnds)
						ends.push_back(placed + 1);
				}
				if (everyBranchEnds)
				{
					std::sort(ends.begin(), ends.end());
					ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
					std::uint32_t begin = i;
					for (auto it = ends.rbegin(); it != ends.rend(); ++it)
					{
						RemoveInstruction(*it);
						if (*it < begin)
							--begin;
					}
					RemoveInstruction(begin);
					continue;
				}
			}
			++i;
		}
	}
}
