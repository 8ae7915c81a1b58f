#pragma once
// The record handed to every entry of generated code and every native
// routine that generated code calls. Its fields (an interface between the
// runtime and the code generator) come with the interpreter's entry
// operations; natives take it by const reference.

namespace vl::event
{
	class ExecutionState;

	// A native routine called from compiled scripts.
	using NativeCallFunction = void (*)(const ExecutionState& state);
	using NativeCallFunctionNoExcept = void (*)(const ExecutionState& state) noexcept;
}
