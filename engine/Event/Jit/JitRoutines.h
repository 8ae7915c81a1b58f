#pragma once
// The native routines that generated code calls for everything that is more
// than a few machine instructions: stack reads and tests, the script errors
// the templates raise, frame returns and the end of a script frame. They
// follow the platform's calling convention; the state comes first where a
// routine needs it.

#include <cstdint>

namespace vl::core
{
	class String;
}

namespace vl::event
{
	class RuntimeInstanceObject;
	class Stack;
	struct ExecutionState;
}

namespace vl::event::impl
{
	// A routine as generated code calls it.
	template <class Function>
	const void* routineAddress(Function* function) noexcept
	{
		return reinterpret_cast<const void*>(function);
	}

	// A flag and a code address, returned in RAX:RDX.
	struct JitRoutineResult
	{
		std::uint64_t flag;
		const void* address;
	};

	// Stack. The reads pop the address on top and push what it points to (a
	// byte as a zero-extended 4-byte slot); the inspections keep a 4-byte
	// value that is non-zero (respectively zero) and answer true, else drop it.
	[[noreturn]] void raiseStackOverflow();
	void readStackByte(Stack& stack);
	void readStackWord(Stack& stack);
	void readStackQword(Stack& stack);
	bool inspectNotZero(Stack& stack) noexcept;
	bool inspectZero(Stack& stack) noexcept;

	// Errors that templates raise.
	[[noreturn]] void raiseDivisionError(std::int32_t dividend, std::int32_t divisor, std::uint32_t remainder);
	[[noreturn]] void throwNullArgument(std::uint32_t argument);
	[[noreturn]] void throwTableIndexOutOfRange(std::int32_t index, std::uint32_t bound);
	[[noreturn]] void throwEmptyStaticSection(std::uint32_t index);
	// The null and incompatible-type errors of the throwing casts.
	[[noreturn]] void throwIncompatibleType(const RuntimeInstanceObject* object);

	float floatRemainder(float left, float right) noexcept;
	// The strings' code units are equal (no case folding); right operand first.
	bool equalStrings(const core::String* right, const core::String* left) noexcept;
	// RuntimeInstanceObject::IsChildOf for generated code.
	bool isObjectChildOf(const RuntimeInstanceObject* object, const std::uint8_t* classPath) noexcept;

	// Returns. popYieldStack drops the frame link (and a caller's frame base
	// behind a non-zero link); popReturnAddress pops the return address and
	// the caller's frame base and gives back the address.
	void popYieldStack(ExecutionState& state) noexcept;
	const void* popReturnAddress(ExecutionState& state) noexcept;
	// The return of an entry that began a yield frame: drops the frame link
	// and gives back the frame this run began (slot storage or large storage).
	void finishYieldingEntry(ExecutionState& state) noexcept;
	void finishLargeYieldingEntry(ExecutionState& state) noexcept;
	// Copies the `size` bytes on top onto the stack (sizes other than 4, 8 and 16).
	void duplicateStackTop(Stack& stack, std::uint32_t size);

	// Ends a script frame that no other code continues: at the outermost
	// frame the stack goes back to where the run began and a pending error
	// leaves the run (flag 0 otherwise); frames with a return address continue
	// in the routine in front of it. The second form also restores the object.
	JitRoutineResult leaveScriptFrame(ExecutionState& state);
	JitRoutineResult leaveScriptFrameRestoring(ExecutionState& state);
}
