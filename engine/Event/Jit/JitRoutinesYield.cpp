#include "engine/Event/Jit/JitRoutinesYield.h"

#include "engine/Event/Jit/JitResumeStub.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/MultiplexYieldState.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/YieldState.h"
#include "engine/Event/YieldReturn.h"
#include "sdk/System/Exception.h"

#include <algorithm>
#include <cstring>

namespace vl::event::impl
{
	namespace
	{
		// Interrupt routines run on the state and hand on RAX:RDX, so that an
		// early exit's continuation address comes back through every routine
		// of the chain.
		using MultiplexInterruptRoutine = JitRoutineResult (*)(ExecutionState* state);

		JitRoutineResult runRoutineInFrontOf(const void* address, ExecutionState& state)
		{
			return reinterpret_cast<MultiplexInterruptRoutine>(const_cast<void*>(routineInFrontOfResume(address)))(&state);
		}

		JitRoutineResult runRoutine(const void* routine, ExecutionState& state)
		{
			return reinterpret_cast<MultiplexInterruptRoutine>(const_cast<void*>(routine))(&state);
		}

		const char* addressAfter(const void* address, std::uint32_t bytes) noexcept
		{
			return static_cast<const char*>(address) + bytes;
		}

		void freeBranchBuffer(MultiplexBranchRecord& branch) noexcept
		{
			delete[] branch.pSavedStack;
			branch.pSavedStack = nullptr;
			branch.savedLength = branch.savedCapacity = 0;
		}

		// Frees the branch's buffer; later branches move down one place.
		void removeBranch(MultiplexYieldState& group, std::uint8_t index) noexcept
		{
			freeBranchBuffer(group.pBranches[index]);
			std::memmove(group.pBranches + index, group.pBranches + index + 1,
						 sizeof(MultiplexBranchRecord) * (group.branchCount - index - 1u));
			--group.branchCount;
		}

		void removeBranchesFrom(MultiplexYieldState& group, std::uint8_t first) noexcept
		{
			for (std::uint8_t index = first; index < group.branchCount; ++index)
				freeBranchBuffer(group.pBranches[index]);
			group.branchCount = std::min(group.branchCount, first);
		}

		void releaseBranchRecords(MultiplexYieldState& group) noexcept
		{
			removeBranchesFrom(group, 0);
			::operator delete(group.pBranches);
			group.pBranches = nullptr;
			group.branchCapacity = 0;
		}

		// The state of the frame around the group comes back; the stack drops
		// every branch's values.
		void leaveGroup(ExecutionState& state, MultiplexYieldState& group) noexcept
		{
			state.pMultiplexState = group.pOuter;
			state.pFrame = group.pSavedFrame;
			state.pThis = group.pSavedThis;
			state.pStack->SetPosition(group.pBaseStack);
		}

		YieldState& requireYieldState(const ExecutionState& state)
		{
			if (!state.pYieldState)
				throw VLRuntimeError("Yield in a script run without a yield state: the suspended frame has nowhere to be kept.");
			return *state.pYieldState;
		}

		void writeSuspension(ExecutionState& state, const void* resume)
		{
			YieldState& yieldState = requireYieldState(state);
			yieldState.pResume = reinterpret_cast<CodeEntry>(const_cast<void*>(resume));
			yieldState.pThis = state.pThis;
			yieldState.pFrame = state.pFrame;
			yieldState.pMultiplexState = state.pMultiplexState;
			yieldState.pEntryFrame = state.pEntryFrame;
		}

		const void* sharedResume()
		{
			compileSharedResumeStub();
			return getSharedResumeEntry();
		}

		void beginGroup(ExecutionState& state, std::uint32_t count, MultiplexYieldState& group, const void* const* addresses, const void* same)
		{
			const auto branches = static_cast<std::uint8_t>(count);
			if (group.branchCapacity < branches)
			{
				auto* grown = static_cast<MultiplexBranchRecord*>(::operator new(sizeof(MultiplexBranchRecord) * branches));
				if (group.branchCount)
					std::memcpy(grown, group.pBranches, sizeof(MultiplexBranchRecord) * group.branchCount);
				::operator delete(group.pBranches);
				group.pBranches = grown;
				group.branchCapacity = branches;
			}
			group.pBaseStack = state.pStack->GetPosition();
			group.cycleDt = group.smallestRemainingDt = state.dt;
			for (std::uint8_t index = 0; index < branches; ++index)
			{
				MultiplexBranchRecord& branch = group.pBranches[group.branchCount++];
				branch.pResume = reinterpret_cast<CodeEntry>(const_cast<void*>(addresses ? addresses[index] : same));
				branch.pThis = state.pThis;
				branch.pFrame = state.pFrame;
				branch.pMultiplexState = &group;
				branch.pSavedStack = nullptr;
				branch.savedLength = branch.savedCapacity = 0;
				branch.pStackPosition = group.pBaseStack;
			}
			group.pOuter = state.pMultiplexState;
			group.pSavedThis = state.pThis;
			group.pSavedFrame = state.pFrame;
			state.pMultiplexState = &group;
			group.currentBranch = 0;
			group.bCycleComplete = false;
		}
	}

	const void* routineInFrontOfResume(const void* address) noexcept
	{
		const void* routine;
		std::memcpy(&routine, static_cast<const char*>(address) - 16, sizeof(routine));
		return routine;
	}

	bool isEntrySlotActive(const YieldStateStorage* storage, std::uint32_t slot)
	{
		return storage->IsActive(static_cast<std::uint8_t>(slot));
	}

	void interruptEntrySlot(YieldStateStorage* storage, std::uint32_t slot)
	{
		storage->Interrupt(static_cast<std::uint8_t>(slot));
	}

	bool isStaticEntrySlotActive(const LargeYieldStateStorage* storage, std::uint32_t slot) noexcept
	{
		return storage->IsActive(slot);
	}

	void interruptStaticEntrySlot(LargeYieldStateStorage* storage, std::uint32_t slot) noexcept
	{
		storage->Interrupt(slot);
	}

	bool pollYieldOperation(ExecutionState& state, IYieldOperation* operation)
	{
		if (!operation)
			return false;
		if (!operation->Poll(state))
			return true;
		state.dt = std::max(state.dt, 0.0f);
		return false;
	}

	void deleteYieldOperation(IYieldOperation* operation) noexcept
	{
		delete operation;
	}

	void initMultiplex(MultiplexYieldState* record) noexcept
	{
		std::memset(static_cast<void*>(record), 0, sizeof(MultiplexYieldState));
		record->currentBranch = 255;
	}

	void beginMultiplex(ExecutionState& state, std::uint32_t count, const void* const* addresses, MultiplexYieldState* record)
	{
		beginGroup(state, count, *record, addresses, nullptr);
	}

	void beginMultiplexSame(ExecutionState& state, std::uint32_t count, const void* address, MultiplexYieldState* record)
	{
		beginGroup(state, count, *record, nullptr, address);
	}

	void saveMultiplexBranch(ExecutionState& state, MultiplexBranchRecord& branch, const void* resume)
	{
		const MultiplexYieldState& group = *state.pMultiplexState;
		Stack& stack = *state.pStack;
		char* const top = stack.GetPosition();
		const auto length = static_cast<std::uint32_t>(group.pBaseStack - top);
		if (length)
		{
			// The buffer only grows: a branch that waits every tick reuses it.
			if (branch.savedCapacity < length)
			{
				char* grown = new char[length];
				delete[] branch.pSavedStack;
				branch.pSavedStack = grown;
				branch.savedCapacity = length;
			}
			std::memcpy(branch.pSavedStack, top, length);
		}
		branch.savedLength = length;
		branch.pResume = reinterpret_cast<CodeEntry>(const_cast<void*>(resume));
		branch.pThis = state.pThis;
		branch.pStackPosition = top;
		branch.pFrame = state.pFrame;
		stack.SetPosition(group.pBaseStack);
		state.pFrame = group.pSavedFrame;
	}

	void restoreMultiplexBranch(ExecutionState& state, MultiplexBranchRecord& branch) noexcept
	{
		state.pStack->SetPositionForce(branch.pStackPosition);
		if (branch.savedLength)
			std::memcpy(branch.pStackPosition, branch.pSavedStack, branch.savedLength);
		branch.savedLength = 0;
		state.pFrame = branch.pFrame;
		state.pThis = branch.pThis;
		state.pMultiplexState = branch.pMultiplexState;
	}

	const void* nextMultiplexBranch(ExecutionState& state)
	{
		for (;;)
		{
			MultiplexYieldState& group = *state.pMultiplexState;
			group.smallestRemainingDt = std::min(state.dt, group.smallestRemainingDt);
			if (group.currentBranch < group.branchCount)
			{
				state.dt = group.cycleDt;
				MultiplexBranchRecord& branch = group.pBranches[group.currentBranch];
				restoreMultiplexBranch(state, branch);
				const void* address = reinterpret_cast<const void*>(branch.pResume);
				return group.bCycleComplete ? addressAfter(address, FullFrameEntrySize) : address;
			}
			// Every branch had its turn: the group waits for the next tick, as
			// a whole or as one branch of the group around it.
			group.currentBranch = 255;
			group.bCycleComplete = true;
			MultiplexYieldState* outer = group.pOuter;
			if (!outer)
				return nullptr;
			MultiplexBranchRecord& holder = outer->pBranches[outer->currentBranch];
			holder.pMultiplexState = &group;
			state.pMultiplexState = outer;
			saveMultiplexBranch(state, holder, sharedResume());
			++outer->currentBranch;
		}
	}

	const void* suspendMultiplexBranch(ExecutionState& state, const void* resume)
	{
		requireYieldState(state);
		if (MultiplexYieldState* group = state.pMultiplexState)
		{
			MultiplexBranchRecord& branch = group->pBranches[group->currentBranch];
			branch.pMultiplexState = group;
			saveMultiplexBranch(state, branch, resume);
			++group->currentBranch;
			if (const void* next = nextMultiplexBranch(state))
				return next;
			resume = sharedResume();
		}
		writeSuspension(state, resume);
		return nullptr;
	}

	const void* endMultiplexBranch(ExecutionState& state)
	{
		MultiplexYieldState& group = *state.pMultiplexState;
		removeBranch(group, group.currentBranch);
		if (group.branchCount)
		{
			if (const void* next = nextMultiplexBranch(state))
				return next;
			writeSuspension(state, sharedResume());
			return nullptr;
		}
		leaveGroup(state, group);
		state.dt = std::min(state.dt, group.smallestRemainingDt);
		if (MultiplexYieldState* outer = group.pOuter)
		{
			outer->smallestRemainingDt = std::min(state.dt, outer->smallestRemainingDt);
			state.dt = outer->cycleDt;
		}
		return group.pExit;
	}

	const void* exitMultiplexBranch(ExecutionState& state, const void* record) noexcept
	{
		MultiplexYieldState& group = *state.pMultiplexState;
		state.bInterruptStop = true;
		group.pExit = static_cast<const char*>(routineInFrontOfResume(group.pExit));
		const void* routine;
		std::memcpy(&routine, record, sizeof(routine));
		return routine;
	}

	JitRoutineResult runMultiplexExit(ExecutionState& state, const void* record)
	{
		return runRoutine(exitMultiplexBranch(state, record), state);
	}

	void destroyMultiplex(MultiplexYieldState* record, ExecutionState& state)
	{
		MultiplexYieldState& group = *record;
		if (state.pMultiplexState == record)
		{
			const std::uint8_t current = group.currentBranch;
			if (group.bCycleComplete)
				removeBranch(group, current);
			else
				removeBranchesFrom(group, current);
			if (group.branchCount)
			{
				group.currentBranch = group.bCycleComplete ? 0 : current > 0 ? current - 1 : 0;
				// With an error pending, the cleanup of the frame goes on right
				// behind this instruction once the last branch is gone.
				group.pExit = state.pException ? nullptr : static_cast<const char*>(routineInFrontOfResume(group.pExit));
				state.pStack->SetPosition(group.pBaseStack);
				MultiplexBranchRecord& branch = group.pBranches[group.currentBranch];
				restoreMultiplexBranch(state, branch);
				runRoutineInFrontOf(reinterpret_cast<const void*>(branch.pResume), state);
				if (!group.branchCount)
					releaseBranchRecords(group);
				return;
			}
			leaveGroup(state, group);
		}
		releaseBranchRecords(group);
	}

	JitRoutineResult leaveMultiplexBranch(ExecutionState& state)
	{
		MultiplexYieldState& group = *state.pMultiplexState;
		const std::uint8_t current = group.currentBranch;
		removeBranch(group, current);
		if (group.bCycleComplete)
			group.currentBranch = 0;
		else if (current == 0)
			// Branches of a first cycle that have not started hold nothing to clean up.
			removeBranchesFrom(group, 0);
		else
			group.currentBranch = current - 1;
		if (group.branchCount)
		{
			state.pStack->SetPosition(group.pBaseStack);
			MultiplexBranchRecord& branch = group.pBranches[group.currentBranch];
			restoreMultiplexBranch(state, branch);
			return runRoutineInFrontOf(reinterpret_cast<const void*>(branch.pResume), state);
		}
		leaveGroup(state, group);
		// The frame is going away: nothing of the group is used again.
		releaseBranchRecords(group);
		const char* const exit = group.pExit;
		if (state.pException && !exit)
			return {0, nullptr};
		if (!state.pException)
			group.currentBranch = 255;
		return runRoutine(exit, state);
	}

	const void* startMultiplexAfterStub(ExecutionState& state)
	{
		MultiplexYieldState& group = *state.pMultiplexState;
		group.cycleDt = group.smallestRemainingDt = state.dt;
		group.currentBranch = 0;
		MultiplexBranchRecord& branch = group.pBranches[0];
		restoreMultiplexBranch(state, branch);
		return addressAfter(reinterpret_cast<const void*>(branch.pResume), FullFrameEntrySize);
	}

	JitRoutineResult resumeMultiplexFromStub(ExecutionState* state)
	{
		MultiplexYieldState& group = *state->pMultiplexState;
		group.pExit = static_cast<const char*>(routineInFrontOfResume(group.pExit));
		group.currentBranch = 0;
		MultiplexBranchRecord& branch = group.pBranches[0];
		restoreMultiplexBranch(*state, branch);
		return runRoutineInFrontOf(reinterpret_cast<const void*>(branch.pResume), *state);
	}
}
