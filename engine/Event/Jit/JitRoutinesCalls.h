#pragma once
// The native routines behind the machine code of calls, entry invocations,
// delegates, entry slots, arrays and tables. Generated code calls them with
// the platform's calling convention; the state comes first where a routine
// needs it. Routines that refuse their input throw the script error that
// becomes the run's pending error at the calling instruction.

#include "engine/Event/Runtime/DelegateEntry.h"

#include <cstdint>

namespace vl::core
{
	class String;
}

namespace vl::event
{
	class StaticSectionObject;
	struct ExecutionState;
}

namespace vl::event::impl
{
	using JitCodeEntry = bool (*)(ExecutionState* state);

	// An array value: the vector record an array address points at.
	struct JitArrayRecord
	{
		char* data;
		std::uint32_t count;
		std::uint32_t capacity;
	};

	// Script frames of calls: the caller's frame base and the frame link are
	// pushed and the new top becomes the frame base. The link is the address
	// the callee returns to, or all ones for a callee that returns natively.
	void pushCallFrame(ExecutionState& state, const void* returnAddress);
	void pushCallFrameNoReturn(ExecutionState& state);

	// Entry invocations: a run of the entry on the caller's stack; its errors
	// are logged, never passed on. A null object (where one is needed) or a
	// null code address is the caller's script error instead.
	void invokeEntry(ExecutionState& state, JitCodeEntry entry, void* object);
	void invokeEntryOnObject(ExecutionState& state, JitCodeEntry entry, void* object);
	// A delegate value as it lies on the stack: {code address, object}.
	void invokeDelegateValue(ExecutionState& state, const void* value);
	void callDelegate(ExecutionState& state, const DelegateSlot* set);
	// Adds (when absent) or removes the target {object, code address} given
	// as a delegate value on the stack: {code address, object}.
	void addDelegateTarget(DelegateSlot* set, const void* value);
	void removeDelegateTarget(DelegateSlot* set, const void* value) noexcept;

	// Entry slots of an object (its frame storage) and of a static section.
	bool isObjectEntryActive(void* object, std::uint32_t slot);
	void interruptObjectEntry(void* object, std::uint32_t slot);
	bool isStaticEntryActive(StaticSectionObject* section, std::uint32_t slot) noexcept;
	void interruptStaticEntry(StaticSectionObject* section, std::uint32_t slot) noexcept;

	// The current object of a virtual call was null.
	[[noreturn]] void throwNullVirtualCall();

	// Arrays: the out-of-range errors of element access and of the maximum
	// index (the index as the unsigned number it is compared as).
	[[noreturn]] void throwArrayIndexOutOfRange(std::uint32_t index, std::uint32_t count);
	[[noreturn]] void throwEmptyArrayMaxIndex();
	// A string element takes a copy of the string.
	void assignArrayString(core::String* element, const core::String* value);
	// The position of the first entry equal to the string, or the count.
	std::uint32_t searchStringTable(const core::String* table, std::uint32_t count, const core::String* text) noexcept;
}
