#pragma once
// Script errors across generated frames. The personality routine that every
// generated function names claims C++ exceptions for frames with a landing
// pad; the pad calls handleJitLandingPad, which turns the exception into the
// run's pending RuntimeException, runs the handler of the failing code
// address and gives back where execution resumes. The pending error leaves
// a run as a thrown vl::sys::Pointer<RuntimeException>, which passes every
// generated frame.

#include "sdk/System/Pointer.h"

#include <cstdint>
#include <exception>
#include <string>

struct _Unwind_Exception;

namespace vl::event
{
	class RuntimeException;
	struct ExecutionState;
}

namespace vl::event::impl
{
	using PendingRuntimeError = sys::Pointer<RuntimeException, void>;

	// Thrown by the landing-pad routine when the handler of a frame gives no
	// resume address: the search goes on in the next native frame with the
	// same pending error.
	struct JitForwardedError
	{
	};

	// A handler of a code range: called with the state, returns the resume address or null.
	using JitExceptionHandler = const void* (*)(ExecutionState* state);

	const void* handleJitLandingPad(ExecutionState* state, _Unwind_Exception* exception, const void* codeAddress);

	// The thrown object's text ("{}\n") and the script stack trace; `kept`
	// holds the thrown object while the error lives.
	PendingRuntimeError makeRuntimeException(std::string text, const void* origin, std::exception_ptr kept);

	// Moves the pending error out of the state and throws it.
	[[noreturn]] void rethrowPendingException(ExecutionState& state);

	// Frame unwinders. Index 1 of each pair is the large-yield form (flag b
	// set), index 0 the object-restoring form.
	bool unwindScriptFrameAndHandle(ExecutionState& state);
	bool unwindScriptFrameAndHandleLarge(ExecutionState& state);
	const void* unwindScriptFrame(ExecutionState& state);
	const void* unwindScriptFrameLarge(ExecutionState& state);
	const void* defaultExceptionHandler(ExecutionState* state);
	const void* defaultExceptionHandlerLarge(ExecutionState* state);
	const void* selectUnwindScriptFrameAndHandle(bool flagB) noexcept;
	const void* selectUnwindScriptFrame(bool flagB) noexcept;
	const void* selectDefaultExceptionHandler(bool flagB) noexcept;

	void logGuardedException(ExecutionState& state);
}
