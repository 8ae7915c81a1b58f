#pragma once
// The state of one group of parallel branches of a frame (a 72-byte local of
// the frame that holds the group) and the record of each branch. Generated
// code and the multiplex routines it calls read and write the fields at
// these fixed places; the instructions that do so give them their meaning.

#include <cstddef>
#include <cstdint>

namespace vl::event
{
	struct ExecutionState;
	struct MultiplexYieldState;
	using CodeEntry = bool (*)(ExecutionState* state);

	struct MultiplexBranchRecord
	{
		CodeEntry pResume;
		void* pThis;
		char* pFrame;
		// The state the branch runs under: its own group, or a nested group
		// that suspended as a whole inside the branch.
		MultiplexYieldState* pMultiplexState;
		// The branch's stack bytes while it waits (a heap buffer).
		char* pSavedStack;
		std::uint32_t savedLength;
		std::uint32_t savedCapacity;
		// Where the saved bytes go back: the branch's stack top when it suspended.
		char* pStackPosition;
	};

	struct MultiplexYieldState
	{
		MultiplexBranchRecord* pBranches;
		std::uint8_t branchCount;
		std::uint8_t branchCapacity;
		// The group that was current when this one began; null at the outermost level.
		MultiplexYieldState* pOuter;
		// Every branch's own stack values lie below it.
		char* pBaseStack;
		// Where execution goes on once the last branch has ended.
		const char* pExit;
		// 255 when none.
		std::uint8_t currentBranch;
		// Every branch had its turn: the group suspended as a whole at least once.
		bool bCycleComplete;
		float cycleDt;
		float smallestRemainingDt;
		void* pSavedThis;
		char* pSavedFrame;
	};

	static_assert(sizeof(MultiplexBranchRecord) == 56);
	static_assert(offsetof(MultiplexBranchRecord, savedLength) == 40);
	static_assert(offsetof(MultiplexBranchRecord, pStackPosition) == 48);
	static_assert(sizeof(MultiplexYieldState) == 72);
	static_assert(offsetof(MultiplexYieldState, branchCount) == 8);
	static_assert(offsetof(MultiplexYieldState, branchCapacity) == 9);
	static_assert(offsetof(MultiplexYieldState, pOuter) == 16);
	static_assert(offsetof(MultiplexYieldState, pExit) == 32);
	static_assert(offsetof(MultiplexYieldState, currentBranch) == 40);
	static_assert(offsetof(MultiplexYieldState, bCycleComplete) == 41);
	static_assert(offsetof(MultiplexYieldState, cycleDt) == 44);
	static_assert(offsetof(MultiplexYieldState, smallestRemainingDt) == 48);
	static_assert(offsetof(MultiplexYieldState, pSavedThis) == 56);
	static_assert(offsetof(MultiplexYieldState, pSavedFrame) == 64);
}
