#pragma once
// A script stack: a buffer that grows downward from its end. Generated code
// reads and writes the top through the first word.
//
// This form is the layout generated code relies on; the typed pushes and
// pops and the stack's own buffer management join it with the interpreter.

#include <cstddef>

namespace vl::event
{
	struct Stack
	{
		char* top = nullptr;
		// Start of the buffer: the top must not fall below it.
		char* limit = nullptr;
		// The top of the empty stack.
		char* end = nullptr;

		void Clear() noexcept { top = end; }
		void SetPosition(char* position) noexcept { top = position; }
	};
	static_assert(offsetof(Stack, top) == 0);
}
