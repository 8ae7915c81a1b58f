#pragma once
// The static trigger handlers of a script class compiled from its graphs:
// the class's static unit is linked (LinkedGraph) and the graph behind each
// static trigger node is compiled by the unit compile driver into one entry
// frame, as a built game's block carries it. The class must have its linked
// record (`runtime`): the static variable nodes compile against it.

#include "engine/Event/Bytecode/IntermediateEntryFrame.h"

#include <cstdint>
#include <vector>

namespace vl::event
{
	class Instance;
	class RuntimeInstance;

	struct CompiledStaticTrigger
	{
		// The trigger's number among the static triggers.
		std::uint8_t trigger = 0;
		IntermediateEntryFrame frame;
	};

	struct CompiledStaticTriggers
	{
		// In the order of the trigger nodes' UIDs.
		std::vector<CompiledStaticTrigger> triggers;
		// One clean-up frame per instruction of the handlers that can raise a
		// script error, in the order of the handlers and their instructions.
		std::vector<IntermediateEntryFrame> cleanups;
	};

	// Every static trigger node of the class's static unit, compiled into a
	// frame named "{class}::{trigger}". A graph the link step refuses, or a
	// handler with compiler errors, throws vl::VLRuntimeError naming the
	// class and the handler with the compiler's messages.
	CompiledStaticTriggers compileStaticTriggers(const Instance& instance, const RuntimeInstance& runtime);
}
