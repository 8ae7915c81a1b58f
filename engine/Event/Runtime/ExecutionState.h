#pragma once
// The record every generated function receives as its first argument and
// keeps in RBX. Generated code addresses its fields by fixed offsets.
//
// This form is the layout; the interpreter that fills it for each entry and
// the pending exception's owner join it later.

#include <cstddef>
#include <cstdint>

namespace vl::event
{
	struct Stack;

	struct ExecutionState
	{
		Stack* stack = nullptr;
		// Address of the current script frame record.
		char* frameBase = nullptr;
		void* object = nullptr;
		float deltaTime = 0.0f;
		void* multiplexRecord = nullptr;
		// One pointer per static section, by section index.
		char** staticSections = nullptr;
		void* yieldState = nullptr;
		void* yieldStateStorage = nullptr;
		std::uint8_t exiting = 0;
		char* firstFramePosition = nullptr;
		void* pendingException = nullptr;
	};

	// Offsets that generated code uses.
	static_assert(offsetof(ExecutionState, stack) == 0);
	static_assert(offsetof(ExecutionState, frameBase) == 8);
	static_assert(offsetof(ExecutionState, object) == 16);
	static_assert(offsetof(ExecutionState, deltaTime) == 24);
	static_assert(offsetof(ExecutionState, multiplexRecord) == 32);
	static_assert(offsetof(ExecutionState, staticSections) == 40);
	static_assert(offsetof(ExecutionState, yieldState) == 48);
	static_assert(offsetof(ExecutionState, yieldStateStorage) == 56);
	static_assert(offsetof(ExecutionState, exiting) == 64);
	static_assert(offsetof(ExecutionState, firstFramePosition) == 72);
	static_assert(offsetof(ExecutionState, pendingException) == 80);

	// A native routine called from compiled scripts.
	using NativeCallFunction = void (*)(const ExecutionState& state);
	using NativeCallFunctionNoExcept = void (*)(const ExecutionState& state) noexcept;
}
