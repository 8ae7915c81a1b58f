#pragma once
// Parameters of bound functions that the engine supplies instead of a node
// input: the call's code pushes them, and the bound call takes them off the
// script stack again, one supplier per parameter type.

#include "engine/Event/Runtime/Stack.h"

#include <cstdint>

namespace vl::event
{
	// The slot of the calling node's last execution output (255 for a node without outputs).
	struct LastOutputSlot
	{
		std::uint32_t slot = 0;
	};

	template <class T>
	struct BytecodeAttributeSupplier;

	template <>
	struct BytecodeAttributeSupplier<LastOutputSlot>
	{
		// The byte was pushed widened to a 4-byte slot.
		static LastOutputSlot PopAttribute(Stack& stack) noexcept { return LastOutputSlot{stack.Pop<std::uint32_t>()}; }
	};
}
