#pragma once
// The machine code through which native code calls a script method or
// custom trigger with values it holds: a generic entry receives the
// execution state and an array of one data pointer per argument, builds the
// callee's frame on the script stack, runs the callee and hands each result
// to the caller's callback (the state's user data). Its own errors and the
// callee's leave the script stack where the entry found it.

#include "engine/Core/TypeId.h"
#include "sdk/System/ArrayView.h"

#include <cstdint>

namespace vl::event
{
	class CallableAddress;
	class JitGenerator;
	struct ExecutionState;
	struct GenericCallLayout;

	// A method's entry, linked under `key`: reserves the layout's result area,
	// points the fix-up slots at their results, copies the arguments, calls
	// the method's compiled variant as a script call (a callee that can yield
	// is entered by a jump and returns through the script stack), then
	// reports and destroys the results. `arguments` are the argument types.
	void emitGenericMethodEntry(JitGenerator& generator, const GenericCallLayout& layout, sys::ArrayView<const core::TypeId, std::uint8_t> arguments,
		const void* key, const CallableAddress& callable, bool isStatic);
	// A custom trigger's entry, linked under `key`: copies the arguments and
	// starts the trigger's entry as the interpreter starts entries (one frame
	// word below the arguments); returns whether the entry suspended.
	void emitGenericTriggerEntry(JitGenerator& generator, sys::ArrayView<const core::TypeId, std::uint8_t> arguments, const void* key,
		const CallableAddress& entry, bool tracked, bool isStatic);

	namespace impl
	{
		// The result at `address` to the caller's callback (an OnReturn in the
		// state's user data; none is called without one).
		void reportGenericResult(const ExecutionState& state, const void* address, std::uint32_t type, std::uint32_t index);
		// The handler the entries' code ranges name: the script stack goes back
		// to where the entry found it, and the error goes on to the caller.
		const void* releaseGenericFrame(ExecutionState* state) noexcept;
	}
}
