#pragma once
// What one instruction does, in a form a rewriting pass can reason about
// without knowing instruction classes: what it takes from the top of the
// script stack (input), what it does (action) and what it leaves there
// (output). Any part may be missing; an instruction the model does not cover
// has none, and no rewrite touches it.

#include "engine/Event/Bytecode/InstructionKinds.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Bytecode/Location.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <string>
#include <variant>

namespace vl::event
{
	// Kinds: 0 byte, 1 word, 2 dword, 3 qword, 4 string, 5 struct, 6 object, 7 multiplex state.
	struct OperationValueType
	{
		static constexpr std::uint8_t NoSubType = 0xFF;

		std::uint8_t kind = 0;
		// The struct or object type for kinds 5 and 6.
		std::uint8_t subType = NoSubType;
	};

	// Input side

	class IInputOperation
	{
	public:
		virtual ~IInputOperation() = default;
	};

	class IConsumeStackSpaceInputOperation : public IInputOperation
	{
	public:
		virtual std::uint32_t GetSize() const = 0;
	};

	class PopStackSpaceInputOperation final : public IConsumeStackSpaceInputOperation
	{
	public:
		// Slots are at least 4 bytes wide.
		explicit PopStackSpaceInputOperation(std::uint32_t bytes) noexcept : size(bytes < 4 ? 4 : bytes) {}
		std::uint32_t GetSize() const override { return size; }

		std::uint32_t size;
	};

	// Output side

	class IOutputOperation
	{
	public:
		virtual ~IOutputOperation() = default;
	};

	class IProduceStackSpaceOutputOperation : public IOutputOperation
	{
	public:
		virtual std::uint32_t GetSize() const = 0;
		// False for a bare reservation of uninitialised bytes.
		virtual bool IsValue() const = 0;
	};

	// An output despite its name: reserves stack bytes without a value.
	class AddStackSpaceInputOperation final : public IProduceStackSpaceOutputOperation
	{
	public:
		explicit AddStackSpaceInputOperation(std::uint32_t bytes) noexcept : size(bytes) {}
		std::uint32_t GetSize() const override { return size; }
		bool IsValue() const override { return false; }

		std::uint32_t size;
	};

	class ILoadValueOutputOperation : public IProduceStackSpaceOutputOperation
	{
	public:
		bool IsValue() const override { return true; }
	};

	class LoadUnknownValueOutputOperation final : public ILoadValueOutputOperation
	{
	public:
		explicit LoadUnknownValueOutputOperation(std::uint32_t bytes) noexcept : size(bytes) {}
		std::uint32_t GetSize() const override { return size; }

		std::uint32_t size;
	};

	class PushActionResultOutputOperation final : public ILoadValueOutputOperation
	{
	public:
		explicit PushActionResultOutputOperation(std::uint32_t bytes) noexcept : size(bytes) {}
		std::uint32_t GetSize() const override { return size; }

		std::uint32_t size;
	};

	class ILoadConstantValueOutputOperation : public ILoadValueOutputOperation
	{
	public:
		// The constant equals the default of its type.
		virtual bool IsDefaultValue() const = 0;
	};

	class LoadConstantKnownValueOutputOperation final : public ILoadConstantValueOutputOperation
	{
	public:
		// The string is the instruction's own constant.
		using Value = std::variant<std::uint8_t, std::int32_t, float, std::uint64_t, uint128_t, const std::u16string*>;

		explicit LoadConstantKnownValueOutputOperation(Value constant) noexcept : value(constant) {}
		// std::bad_variant_access for a value that holds no alternative.
		std::uint32_t GetSize() const override;
		bool IsDefaultValue() const override;

		Value value;
	};

	class LoadConstantAddressValueOutputOperation final : public ILoadConstantValueOutputOperation
	{
	public:
		std::uint32_t GetSize() const override { return 8; }
		bool IsDefaultValue() const override { return false; }
	};

	// Kinds: 0 byte, 1 word, 2 dword, 3 qword, 4 reference.
	class ILoadVariableValueOutputOperation : public ILoadValueOutputOperation
	{
	public:
		static constexpr std::uint8_t Reference = 4;

		explicit ILoadVariableValueOutputOperation(std::uint8_t kind) noexcept : valueKind(kind) {}
		std::uint32_t GetSize() const override { return valueKind <= 1 ? 4 : valueKind == 3 ? 16 : 8; }

		std::uint8_t valueKind;
	};

	class LoadVariableLocationValueOutputOperation final : public ILoadVariableValueOutputOperation
	{
	public:
		LoadVariableLocationValueOutputOperation(std::uint8_t kind, const TargetLocation& from) noexcept
			: ILoadVariableValueOutputOperation(kind), location(from)
		{
		}

		TargetLocation location;
	};

	class LoadVariableArrayValueOutputOperation final : public ILoadVariableValueOutputOperation
	{
	public:
		using ILoadVariableValueOutputOperation::ILoadVariableValueOutputOperation;
	};

	// Action side

	class IActionOperation
	{
	public:
		virtual ~IActionOperation() = default;
		// The action must stay where it is.
		virtual bool HasEffect() const = 0;
	};

	class IJumpActionOperation : public IActionOperation
	{
	public:
		bool HasEffect() const override { return true; }
		virtual bool CanFallThrough() const = 0;
		// Each call starts a new enumeration, which must not outlive the action.
		virtual sys::Generator<const Label*> EnumTargets() const = 0;
	};

	class SingleJumpActionOperation : public IJumpActionOperation
	{
	public:
		SingleJumpActionOperation(const Label& target, bool fallsThrough) noexcept : label(&target), canFallThrough(fallsThrough) {}
		bool CanFallThrough() const override { return canFallThrough; }
		sys::Generator<const Label*> EnumTargets() const override;

		const Label* label;
		bool canFallThrough;
	};

	class ResolvableJumpActionOperation final : public SingleJumpActionOperation
	{
	public:
		struct Resolution
		{
			// The jump is never taken.
			bool removeJump;
			// The instruction that pushed the condition may go as well.
			bool dropValue;
		};

		ResolvableJumpActionOperation(const Label& target, bool negated, bool inspects, bool yields) noexcept
			: SingleJumpActionOperation(target, true), negate(negated), inspect(inspects), yield(yields)
		{
		}
		bool IsNegated() const noexcept { return negate; }
		bool IsInspect() const noexcept { return inspect; }
		bool IsYield() const noexcept { return yield; }
		// For a condition known before the code runs.
		Resolution Resolve(bool value) const noexcept
		{
			const bool removeJump = negate != !value;
			return {removeJump, !(!removeJump && inspect)};
		}

		// Jumps when the condition is false, zero or null.
		bool negate;
		// The condition stays on the stack when the jump is taken.
		bool inspect;
		bool yield;
	};

	// A view of a label table held by the instruction.
	struct OperationLabelTable
	{
		const Label* const* labels = nullptr;
		std::uint8_t count = 0;
	};

	namespace impl
	{
		class JumpTableActionOperation final : public IJumpActionOperation
		{
		public:
			explicit JumpTableActionOperation(OperationLabelTable table) noexcept : labels(table) {}
			bool CanFallThrough() const override { return true; }
			sys::Generator<const Label*> EnumTargets() const override;

			OperationLabelTable labels;
		};
	}

	class BeginMultiplexActionOperation final : public IJumpActionOperation
	{
	public:
		BeginMultiplexActionOperation(const Label& exit, OperationLabelTable table) noexcept : label(&exit), branches(table) {}
		bool CanFallThrough() const override { return true; }
		// The exit label, then every branch.
		sys::Generator<const Label*> EnumTargets() const override;

		const Label* label;
		OperationLabelTable branches;
	};

	class EndMultiplexActionOperation final : public IActionOperation
	{
	public:
		bool HasEffect() const override { return true; }
	};

	class PlaceLabelActionOperation final : public IActionOperation
	{
	public:
		explicit PlaceLabelActionOperation(const Label& placed) noexcept : label(&placed) {}
		bool HasEffect() const override { return true; }

		const Label* label;
	};

	class IReversableInstructionActionOperationComposite
	{
	public:
		// The serial kind of the instruction that undoes the action.
		virtual std::uint8_t GetReverseKind() const = 0;
		virtual ~IReversableInstructionActionOperationComposite() = default;
	};

	namespace impl
	{
		template <class T>
		class ReversableInstructionActionOperationCompositeFixed : public IReversableInstructionActionOperationComposite
		{
		public:
			std::uint8_t GetReverseKind() const override { return InstructionKind<T>::value; }
		};

		class ReversableInstructionActionOperationCompositeConfigurable : public IReversableInstructionActionOperationComposite
		{
		public:
			explicit ReversableInstructionActionOperationCompositeConfigurable(std::uint8_t kind) noexcept : reverseKind(kind) {}
			std::uint8_t GetReverseKind() const override { return reverseKind; }

			std::uint8_t reverseKind;
		};
	}

	class IStoreValueActionOperation : public IActionOperation
	{
	public:
		bool HasEffect() const override { return true; }
	};

	class IStoreVariableValueActionOperation : public IStoreValueActionOperation
	{
	public:
		// True for initialisations and primitive stores; the instruction's
		// init operand for strings, structs and objects.
		virtual bool GetFlag() const = 0;
	};

	class StoreVariableLocationValueActionOperation final : public IStoreVariableValueActionOperation
	{
	public:
		StoreVariableLocationValueActionOperation(OperationValueType valueType, const TargetLocation& to, bool storeFlag) noexcept
			: type(valueType), location(to), flag(storeFlag)
		{
		}
		bool GetFlag() const override { return flag; }

		OperationValueType type;
		TargetLocation location;
		bool flag;
	};

	class InitValueActionOperation final : public IStoreVariableValueActionOperation
	{
	public:
		InitValueActionOperation(OperationValueType valueType, const TargetVariableLocation& to) noexcept : type(valueType), location(to) {}
		bool GetFlag() const override { return true; }

		OperationValueType type;
		TargetVariableLocation location;
	};

	class IModifyVariableValueActionOperation : public IStoreValueActionOperation
	{
	};

	class ModifyVariableLocationValueActionOperation final : public IModifyVariableValueActionOperation
	{
	public:
		// Always a frame slot.
		ModifyVariableLocationValueActionOperation(OperationValueType valueType, const TargetLocation& at) noexcept : type(valueType), location(at) {}

		OperationValueType type;
		TargetLocation location;
	};

	class RestoreFrameActionOperation final : public IStoreValueActionOperation
	{
	};

	class SetFrameActionOperation final : public IStoreValueActionOperation, public impl::ReversableInstructionActionOperationCompositeFixed<RestoreFrameInstruction>
	{
	};

	class SwapThisActionOperation final : public IStoreValueActionOperation, public impl::ReversableInstructionActionOperationCompositeFixed<SwapThisInstruction>
	{
	};

	class DestroyVariableLocationActionOperation final : public IActionOperation
	{
	public:
		DestroyVariableLocationActionOperation(const TargetLocation& at, OperationValueType valueType) noexcept : location(at), type(valueType) {}
		bool HasEffect() const override { return false; }

		TargetLocation location;
		OperationValueType type;
	};

	class CopyValueActionOperation final : public IActionOperation
	{
	public:
		CopyValueActionOperation(OperationValueType valueType, bool copyFlag) noexcept : type(valueType), flag(copyFlag) {}
		bool HasEffect() const override { return true; }

		OperationValueType type;
		bool flag;
	};

	class ReadReferenceActionOperation final : public IActionOperation
	{
	public:
		bool HasEffect() const override { return false; }
	};

	class IncrementDecrementIntReferenceOperation final : public IActionOperation
	{
	public:
		explicit IncrementDecrementIntReferenceOperation(bool up) noexcept : increment(up) {}
		bool HasEffect() const override { return true; }

		bool increment;
	};

	class MathOperation final : public IActionOperation
	{
	public:
		enum Op : std::uint8_t
		{
			Add = 0,
			Subtract = 1,
			Multiply = 2,
			Divide = 3,
			Modulo = 4,
			// Integers only.
			ExclusiveOr = 5,
		};

		MathOperation(bool integer, std::uint8_t operation) noexcept : isInt(integer), op(operation) {}
		bool HasEffect() const override { return false; }

		bool isInt;
		std::uint8_t op;
	};

	class InvertBoolOperation final : public IActionOperation
	{
	public:
		bool HasEffect() const override { return false; }
	};

	class SwapActionOperation final : public IActionOperation, public impl::ReversableInstructionActionOperationCompositeConfigurable
	{
	public:
		explicit SwapActionOperation(std::uint8_t reverseKind) noexcept : ReversableInstructionActionOperationCompositeConfigurable(reverseKind) {}
		bool HasEffect() const override { return false; }
	};

	// Owns its three parts; move-only.
	struct InstructionOperationDescription
	{
		InstructionOperationDescription() noexcept = default;
		InstructionOperationDescription(sys::Pointer<IInputOperation> in, sys::Pointer<IActionOperation> act, sys::Pointer<IOutputOperation> out) noexcept
			: input(std::move(in)), action(std::move(act)), output(std::move(out))
		{
		}
		InstructionOperationDescription(InstructionOperationDescription&&) noexcept = default;
		InstructionOperationDescription& operator=(InstructionOperationDescription&&) noexcept = default;

		bool HasInput() const noexcept { return input.Get() != nullptr; }
		bool HasOutput() const noexcept { return output.Get() != nullptr; }
		bool HasEffect() const { return action && action->HasEffect(); }
		bool ConsumesOrHasEffect() const { return HasInput() || HasEffect(); }
		bool ProducesOrHasEffect() const { return HasOutput() || HasEffect(); }
		// The size of a bare stack reservation, else -1.
		std::int64_t GetReservedSpace() const;
		// The label the instruction places, else null.
		const Label* GetLabel() const noexcept;

		// Destroyed output first, input last.
		sys::Pointer<IInputOperation> input;
		sys::Pointer<IActionOperation> action;
		sys::Pointer<IOutputOperation> output;
	};

	using OperationDescriptionList = sys::Vector<sys::Pointer<InstructionOperationDescription>, std::uint32_t>;

	// Never null: a kind the model does not cover gets a description without parts.
	sys::Pointer<InstructionOperationDescription> makeOperationDescription(const BaseInstruction& instruction);

	// A position in an instruction list and its parallel list of descriptions.
	class OperationCursor
	{
	public:
		OperationCursor(const InstructionList& instructions, const OperationDescriptionList& descriptions, std::uint32_t position = 0) noexcept
			: m_pInstructions(&instructions), m_pDescriptions(&descriptions), m_position(position)
		{
		}
		// The same lists at another position.
		OperationCursor At(std::uint32_t position) const noexcept { return OperationCursor(*m_pInstructions, *m_pDescriptions, position); }

		// The description at the position, then advances; null at the end.
		const InstructionOperationDescription* Next() noexcept
		{
			if (!HasMore())
				return nullptr;
			return (*m_pDescriptions)[m_position++].Get();
		}
		const InstructionOperationDescription& NextUnchecked() noexcept { return *(*m_pDescriptions)[m_position++]; }
		const InstructionOperationDescription* Peek() const noexcept { return HasMore() ? (*m_pDescriptions)[m_position].Get() : nullptr; }
		const InstructionOperationDescription& Current() const noexcept { return *(*m_pDescriptions)[m_position]; }
		void Advance() noexcept { ++m_position; }
		void Back() noexcept { --m_position; }
		void Seek(std::uint32_t position) noexcept { m_position = position; }
		void TakePosition(const OperationCursor& other) noexcept { m_position = other.m_position; }
		void Rewind() noexcept { m_position = 0; }
		std::uint32_t GetPosition() const noexcept { return m_position; }
		std::uint32_t GetPreviousPosition() const noexcept { return m_position - 1; }
		bool HasMore() const noexcept { return m_position < m_pInstructions->Size(); }
		bool IsKind(std::uint8_t kind) const;

	private:
		const InstructionList* m_pInstructions;
		const OperationDescriptionList* m_pDescriptions;
		std::uint32_t m_position;
	};
}
