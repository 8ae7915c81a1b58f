#pragma once
// Compiles all code of one runtime block into a new code segment: the
// block's own entry frames, the extra frames its link callbacks collected
// and its script classes, then the functions queued meanwhile. The block
// keeps the finished segment and its handler range until it is relinked or
// removed.

#include "engine/Event/Jit/JitSourceAddresses.h"
#include "sdk/System/ArrayView.h"

#include <cstdint>

namespace vl::event
{
	class CleanupHandlerInformation;
	class IntermediateEntryFrame;
	class RuntimeBlock;
	class RuntimeInstance;

	// Runs on the script thread. The handler ranges of the new code go into
	// `handlers`; the block's link callback runs once the addresses are known
	// (also when nothing produced code). On an exception the block keeps its
	// previous segment.
	JitSourceAddresses generateJitCode(RuntimeBlock& block, sys::ArrayView<const RuntimeInstance* const, std::uint32_t> instances,
									   sys::ArrayView<const IntermediateEntryFrame* const, std::uint32_t> extraFrames,
									   CleanupHandlerInformation& handlers);
}
