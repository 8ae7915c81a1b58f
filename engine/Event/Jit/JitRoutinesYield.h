#pragma once
// The run-time routines of suspension: waiting operations, and the groups of
// parallel branches (multiplexes) of one script frame that take turns at
// their yield points within a tick. Code addresses that a branch or a
// suspended frame continues at carry a 16-byte resume record in front of
// them whose first word is the routine that cleans the frame up when it is
// interrupted instead of resumed.

#include "engine/Event/Jit/JitRoutines.h"

#include <cstdint>

namespace vl::event
{
	class IYieldOperation;
	struct MultiplexBranchRecord;
	struct MultiplexYieldState;
	class LargeYieldStateStorage;
	class YieldStateStorage;
}

namespace vl::event::impl
{
	// The shared resume stub's entries begin with the 12 bytes of a full
	// frame's prologue; a branch entered by a jump from code that already runs
	// in such a frame lands behind them.
	inline constexpr std::uint32_t FullFrameEntrySize = 12;

	// True while the operation has not completed: the frame suspends and polls
	// again when it resumes. Null operations have completed.
	bool pollYieldOperation(ExecutionState& state, IYieldOperation* operation);
	// DestroyYieldOperation: deletes the operation (nothing for null).
	void deleteYieldOperation(IYieldOperation* operation) noexcept;

	// Saves the running branch (or suspends the run) at `resume`; gives the
	// code address of the branch to run now, or null when the run suspends.
	// A run without a yield state has nowhere to suspend: a script error.
	const void* suspendMultiplexBranch(ExecutionState& state, const void* resume);

	void initMultiplex(MultiplexYieldState* record) noexcept;
	// Starts `count` branches at the table's addresses (or all at one address)
	// and makes the group current; the first branch runs next.
	void beginMultiplex(ExecutionState& state, std::uint32_t count, const void* const* addresses, MultiplexYieldState* record);
	void beginMultiplexSame(ExecutionState& state, std::uint32_t count, const void* address, MultiplexYieldState* record);
	void saveMultiplexBranch(ExecutionState& state, MultiplexBranchRecord& branch, const void* resume);
	void restoreMultiplexBranch(ExecutionState& state, MultiplexBranchRecord& branch) noexcept;
	// The next branch of the current group (and of the groups around it when
	// a group completed its cycle); null when the whole run suspends.
	const void* nextMultiplexBranch(ExecutionState& state);
	// The running branch ended: the next branch's address, the group's exit
	// once it has no branch left, or null when the run suspends.
	const void* endMultiplexBranch(ExecutionState& state);
	// Leaving the group from inside a branch: marks the state as exiting and
	// gives the interrupt routine in the resume record at `record`.
	const void* exitMultiplexBranch(ExecutionState& state, const void* record) noexcept;
	// Runs that routine: RDX comes back with the address of the code that
	// continues the frame around the group, null when the entry has finished.
	JitRoutineResult runMultiplexExit(ExecutionState& state, const void* record);
	// The frame that holds the group is cleaned up.
	void destroyMultiplex(MultiplexYieldState* record, ExecutionState& state);
	// The interrupt routine of the running branch ended: removes the branch
	// and goes on with the interrupt routine of the next one, or of the exit.
	JitRoutineResult leaveMultiplexBranch(ExecutionState& state);

	// The shared resume stub's continuation and the interrupt routine in its
	// resume record.
	const void* startMultiplexAfterStub(ExecutionState& state);
	JitRoutineResult resumeMultiplexFromStub(ExecutionState* state);

	// The entry slots of objects and static sections for generated code.
	bool isEntrySlotActive(const YieldStateStorage* storage, std::uint32_t slot);
	void interruptEntrySlot(YieldStateStorage* storage, std::uint32_t slot);
	bool isStaticEntrySlotActive(const LargeYieldStateStorage* storage, std::uint32_t slot) noexcept;
	void interruptStaticEntrySlot(LargeYieldStateStorage* storage, std::uint32_t slot) noexcept;

	// The first word of the resume record in front of a code address.
	const void* routineInFrontOfResume(const void* address) noexcept;
}
