#pragma once
// The two loops over an array of the node's wildcard element type:
// ForEachLoop runs "Body" once per element, one pass after the other;
// ParallelForEachLoop starts one multiplexed branch of "Body" per element on
// the script thread, so that each branch may wait on its own. Both deliver
// the element ("Item") and its index ("Index") to the body, can walk
// backwards ("Reverse" of ForEachLoopData) and can be left through their
// "Break" input; "Finished" follows once the loop (or the branch group) has
// ended.

#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/Pointer.h"

#include <cstdint>

namespace vl::event
{
	class BaseCommandData;
	class CompilationCallContext;
	class CompilationErrorContext;
	class PathState;

	struct ForEachCallback
	{
		static constexpr ScopedCommandType LOOP = static_cast<ScopedCommandType>(2);

		static sys::Pointer<BaseCommandData> OnCreateData();
		static bool QueryConditionalOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
		// Item points into the array only while a pass runs.
		static bool QueryConditionalReturnSlot(SlotStateContext context);
		static bool QueryScopedOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
		static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return LOOP; }
		static sys::Generator<std::uint8_t> QueryTiedAttributeForReturnSlot(std::uint8_t slot);
		static AttributeStorageType QueryReturnStorageType(AttributeStorageContext context);
		static void OnCheckCustomCompileErrors(CompilationErrorContext& context);
	};

	struct ParallelForEachCallback : ForEachCallback
	{
		static constexpr ScopedCommandType MULTIPLEX = static_cast<ScopedCommandType>(3);

		static bool QueryParallelOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
		static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return MULTIPLEX; }
	};

	// The loops' code; the path state is the one "Finished" continues with:
	// the body's when the items are a constant non-empty array, else one that goes on.
	PathState writeForEachLoop(CompilationCallContext& context);
	PathState writeParallelForEachLoop(CompilationCallContext& context);
	// The loop, then "Finished".
	void compileForEachLoop(CompilationCallContext& context);
	void compileParallelForEachLoop(CompilationCallContext& context);

	// The most branches one multiplexed group can hold; a larger array runs this many.
	inline constexpr std::uint32_t MAX_PARALLEL_FOR_EACH_BRANCHES = 255;

	namespace impl
	{
		// Files the two loop nodes (in this order) under "Builtin\Array".
		void registerArrayLoopNodes();
	}
}
