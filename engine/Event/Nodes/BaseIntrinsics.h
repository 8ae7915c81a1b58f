#pragma once
// The base node library, filed under "Builtin" in the global scope in this
// order: Throw (with the "ThrowImpl" native), BoolInvert, BoolToggle,
// IsEqual, IsEqualToAny, IsNotEqual, IsDefault, IsNotDefault, BoolXor,
// BoolAnd, BoolOr, the casts IntToFloat, FloatToInt, BoolToInt and ByteToInt
// (each the registry's conversion between its two types), LocalVariable,
// TemporaryVariable, Literal, SetReferenceValue, Break, Return, NoOp,
// Condition, Sequence, WhileLoop, DoWhileLoop, ForLoop, ParallelForLoop,
// Conditional, SelectInt, SelectString, SwitchInt, IsValid, IsNull, ToString
// (the conversion from any type to String), ToDisplayString, ConcatStrings
// (with its two functors), BlockUntil, BlockWhile, WaitForDestruction,
// Parallel and InterpolateValue (with the "CalculateInterpolate" functor).
// The select support and the data kinds of Condition/Parallel, SelectString
// and the counted loops are set up first. The script package registers the
// library once per set-up, before the primitive library.

#include "engine/Core/TypeId.h"
#include "engine/Event/Compile/SequenceCommandData.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"

#include <cstdint>

namespace vl::event
{
	class RuntimeCommand;

	// Sequence: every output is scoped.
	struct ScopedCallback
	{
		static bool QueryScopedOutputSlot(ConditionalSlotContext) { return true; }
		static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return ScopedCommandType::Scoped; }
	};

	// Parallel: every output is a scoped parallel branch except "Then".
	struct SequenceCallback
	{
		// The multiplexed kind of scoped command.
		static constexpr ScopedCommandType MULTIPLEX = static_cast<ScopedCommandType>(3);

		static sys::Pointer<BaseCommandData> OnCreateData();
		static void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration);
		static bool QueryScopedOutputSlot(ConditionalSlotContext context) { return IsBranch(context); }
		static bool QueryParallelOutputSlot(ConditionalSlotContext context) { return IsBranch(context); }
		static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return MULTIPLEX; }
		static bool IsBranch(ConditionalSlotContext context);
	};

	// Body (output 0) run while the condition holds; its return 0 is only valid there.
	struct ConditionalLoopCallback
	{
		// The scoped kind of command a Break leaves.
		static constexpr ScopedCommandType LOOP = static_cast<ScopedCommandType>(2);

		static bool QueryConditionalOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
		static bool QueryConditionalReturnSlot(SlotStateContext context) { return context.slot == 0; }
		static bool QueryScopedOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
		static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return LOOP; }
	};

	// Nodes that take any object reference (and only those) as their wildcard
	// input; whether the type is an array is not looked at.
	struct OnlyObjectCallback
	{
		static bool QueryValidWildcardType(core::TypeId type) noexcept { return type.GetType() == core::VariableType::Object; }
	};

	// The wildcard may also be an array type.
	struct AllowWildcardArrayCallback
	{
		static constexpr PolymorphicWildcardType PolymorphicWildcard = PolymorphicWildcardType::Array;
	};

	// Every compare input is evaluated only while no earlier one matched.
	struct IsEqualToAnyCallback
	{
		static bool QueryConditionalAttributeSlot(ConditionalSlotContext context) { return context.slot != 0; }
	};

	// The loop data: "Reverse" counts from First index down to Last index.
	struct ForLoopData final : CommandData<ForLoopData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		// False without data (or with data of another kind).
		static bool IsReverse(const BaseCommandData* data) noexcept;

		bool m_reverse;
	};

	// InterpolateValue's blend of two values by the time left of the duration: "from" once no time is left.
	float calculateInterpolate(float from, float to, float duration, float timer) noexcept;

	// Registers the nodes of this file's header comment.
	void registerBaseIntrinsics();

	namespace impl
	{
		// What the watcher of registerBaseIntrinsics is told, in the order it happens.
		enum class BaseNodeEvent : std::uint8_t
		{
			// The entry was filed in the registry.
			Filed,
			// The entry got its error-check handler.
			ErrorCheckHandler,
		};
		// registerBaseIntrinsics with a watcher of the filing (the registry's own maps keep no order).
		void registerBaseIntrinsics(sys::FunctionRef<void(const RegistryEntry&, BaseNodeEvent)> watcher);

		// NoOp, Condition, Sequence.
		void registerFlowIntrinsics();
		void registerParallelIntrinsic();
		void registerBreakIntrinsic();
		// WhileLoop, DoWhileLoop.
		void registerConditionalLoopIntrinsics();
		// ForLoop, ParallelForLoop (after the loop data kind).
		void registerCountedLoopIntrinsics();
		// LocalVariable, TemporaryVariable.
		void registerLocalValueIntrinsics();
		void registerSetReferenceValueIntrinsic();
		void registerBlockingIntrinsics();
		void registerInterpolateIntrinsic();
		// Throw, the bool, comparison and cast nodes (with the "ThrowImpl" native and the casts' conversions).
		void registerLogicIntrinsics();
		void registerLiteralIntrinsic();
		void registerValidityIntrinsics();
		// ToString, ToDisplayString and ConcatStrings (with the "ConcatStrings" and "ConcatStrings2" functors).
		void registerStringIntrinsics();
		// Conditional, SelectInt, SelectString, SwitchInt (after initSelectIntrinsics and the SelectString data kind).
		void registerSelectIntrinsics();
		// Warning kind 3 when the main output always leaves the frame and the next output is connected.
		void checkMainBlock(CompilationErrorContext& context, std::uint8_t mainSlot, std::uint8_t nextSlot);
		// Whether every path into `node` from the starts of its graph (`commands`,
		// those no execution output leads to) runs inside a loop's body; true
		// when `node` is not among `commands`.
		bool isInsideLoop(const RuntimeCommand& node, sys::ArrayView<const RuntimeCommand, std::uint32_t> commands);
	}
}
