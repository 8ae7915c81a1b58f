#pragma once
// The run-time routines of strings, delegate sets and yield operations that
// generated code calls; destinations come first.

#include "engine/Event/Runtime/DelegateEntry.h"

#include <cstdint>

namespace vl::core
{
	class String;
}

namespace vl::event::impl
{
	// Frees the heap buffer and leaves the empty string (32 zero bytes).
	void destroyString(core::String* string) noexcept;
	// Assigning to itself leaves the string as it is.
	void assignString(core::String* destination, const core::String* source);
	// The destination is raw memory.
	void constructString(core::String* destination, const core::String* source);

	// Frees the entry array and leaves the empty set.
	void freeDelegateEntries(DelegateSlot* set) noexcept;
	// The entry of the index's low byte; an index not below the count is a script error.
	const DelegateEntry* delegateSetEntry(const DelegateSlot* set, std::uint32_t index);
	// A value as the script stack holds it: the code entry, then the object.
	// Insert adds it unless an equal entry exists; erase removes the first equal entry.
	void insertDelegate(DelegateSlot* set, const void* value);
	void eraseDelegate(DelegateSlot* set, const void* value);
}
