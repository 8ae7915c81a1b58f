#pragma once
// The base node library under "Builtin": the flow nodes (Condition,
// Sequence, Parallel, NoOp), the loops (WhileLoop, DoWhileLoop, ForLoop, Break) and
// the local-value nodes (LocalVariable, TemporaryVariable,
// SetReferenceValue) and the choosing nodes (Conditional, SelectInt,
// SelectString, SwitchInt). The script package registers it before the
// primitive library.

#include "engine/Event/Compile/SequenceCommandData.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/ArrayView.h"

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

	// The loop data: "Reverse" counts from First index down to Last index.
	struct ForLoopData final : CommandData<ForLoopData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		// False without data (or with data of another kind).
		static bool IsReverse(const BaseCommandData* data) noexcept;

		bool m_reverse;
	};

	// Registers the nodes of this file's header comment.
	void registerBaseIntrinsics();

	namespace impl
	{
		void registerFlowIntrinsics();
		void registerLoopIntrinsics();
		void registerLocalValueIntrinsics();
		void registerSelectIntrinsics();
		// Warning kind 3 when the main output always leaves the frame and the next output is connected.
		void checkMainBlock(CompilationErrorContext& context, std::uint8_t mainSlot, std::uint8_t nextSlot);
		// Whether every path into `node` from the starts of its graph (`commands`,
		// those no execution output leads to) runs inside a loop's body; true
		// when `node` is not among `commands`.
		bool isInsideLoop(const RuntimeCommand& node, sys::ArrayView<const RuntimeCommand, std::uint32_t> commands);
	}
}
