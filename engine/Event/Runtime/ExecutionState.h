#pragma once
// The record every generated function receives as its first argument and
// keeps in RBX. It lives on the native stack of the entry operation that
// started the code; generated code addresses its fields by fixed offsets.

#include <cstddef>
#include <cstdint>

namespace vl::event
{
	class Stack;
	class RuntimeException;
	class StaticSectionObject;
	struct YieldState;
	struct MultiplexYieldState;

	struct ExecutionState
	{
		// Replaced when a yielding entry moves its frame to a pooled stack.
		Stack* pStack = nullptr;
		// Frame base: locals below it, the frame link at it, arguments above.
		char* pFrame = nullptr;
		void* pThis = nullptr;
		float dt = 0.0f;
		MultiplexYieldState* pMultiplexState = nullptr;
		// Indexed by section index.
		StaticSectionObject** ppStaticSections = nullptr;
		YieldState* pYieldState = nullptr;
		// The storage that holds pYieldState, set only in the run that began the frame.
		void* pFrameStorage = nullptr;
		// Set by an early exit from a multiplexed group.
		bool bInterruptStop = false;
		// When the entry ends, the stack position becomes pEntryFrame + 8.
		char* pEntryFrame = nullptr;
		// Owned: the pending error while exception-handler code runs.
		RuntimeException* pException = nullptr;
		// The native caller's return-value callback of a generic call.
		const void* pUserData = nullptr;
	};

	// Offsets that generated code uses.
	static_assert(offsetof(ExecutionState, pStack) == 0);
	static_assert(offsetof(ExecutionState, pFrame) == 8);
	static_assert(offsetof(ExecutionState, pThis) == 16);
	static_assert(offsetof(ExecutionState, dt) == 24);
	static_assert(offsetof(ExecutionState, pMultiplexState) == 32);
	static_assert(offsetof(ExecutionState, ppStaticSections) == 40);
	static_assert(offsetof(ExecutionState, pYieldState) == 48);
	static_assert(offsetof(ExecutionState, pFrameStorage) == 56);
	static_assert(offsetof(ExecutionState, bInterruptStop) == 64);
	static_assert(offsetof(ExecutionState, pEntryFrame) == 72);
	static_assert(offsetof(ExecutionState, pException) == 80);
	static_assert(offsetof(ExecutionState, pUserData) == 88);
	static_assert(sizeof(bool) == 1);

	// A native routine called from compiled scripts.
	using NativeCallFunction = void (*)(const ExecutionState& state);
	using NativeCallFunctionNoExcept = void (*)(const ExecutionState& state) noexcept;
}
