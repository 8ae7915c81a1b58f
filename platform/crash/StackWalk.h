#pragma once
// Walks the calling thread's stack and names each frame (function, source
// file, line) from the debug information of the loaded modules.
//
// A module's symbols and debug information are read the first time a frame
// of a walk lies in it (separate debug files of system libraries included,
// where installed), so a walk costs only the modules it passes through.
// `prepareStackWalk` reads the program's own modules ahead, so that a crash
// handler rarely has to.

#include <cstdint>

namespace vl::platform
{
	struct StackFrame
	{
		// The instruction of the frame: the faulting one for the frame a
		// signal interrupted, one byte into the call for every caller.
		std::uint64_t address = 0;
		// Demangled; empty when no symbol covers the address.
		const char* function = "";
		// Empty when the module has no line information.
		const char* file = "";
		std::uint32_t line = 0;
	};

	// Returns false to end the walk after this frame.
	using StackFrameCallback = bool (*)(void* user, const StackFrame& frame);

	// Reads the symbols and the debug information index of the program's
	// own code (the engine library and the main program). Thread-safe: a
	// walk that needs names while this runs waits for it.
	void prepareStackWalk();

	// Marks the module list stale: the next walk reads it anew (after a
	// library was loaded).
	void reloadStackWalk();

	enum class FrameNames : std::uint8_t
	{
		// Every frame named, reading the debug information its module needs.
		All,
		// Frames with their address alone: nothing is read.
		None,
	};

	// Without a context the walk starts at the caller of walkStack; with a
	// signal context (a ucontext_t) it starts at the interrupted instruction,
	// so the faulting frame comes first. The first `skip` frames are passed
	// over. Frames of inlined calls come each as their own frame, innermost
	// first, and count as one frame for `skip`.
	void walkStack(StackFrameCallback callback, void* user, std::uint32_t skip, const void* context, FrameNames names = FrameNames::All);

	// True when the line information of the address's module names a source
	// file for it (the frame would be named with one). Reads only that
	// module's debug information, and nothing for an address in no module
	// (generated code).
	bool hasSourceFile(std::uint64_t address);

	// A walk from the current point that starts at the frame a call returns
	// to: `returnAddress` is a return address taken by the callee
	// (__builtin_return_address(0)), so the first frame is the code that made
	// the call, however many frames the compiler inlined or kept between.
	// Then as walkStack; when no frame returns there, as walkStack without a
	// context.
	void walkStackFrom(StackFrameCallback callback, void* user, const void* returnAddress, std::uint32_t skip);
}
