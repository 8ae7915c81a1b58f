#pragma once
// One target of a script delegate: the object and the code entry called for
// it. A delegate slot is an ordered set of targets with a one-byte count.

#include "sdk/System/SmallMap.h"

#include <cstdint>

namespace vl::event
{
	struct ExecutionState;

	struct DelegateEntry
	{
		void* pObject = nullptr;
		bool (*pEntry)(ExecutionState* state) = nullptr;

		bool operator==(const DelegateEntry&) const noexcept = default;
	};

	using DelegateSlot = sys::SmallSet<DelegateEntry, std::uint8_t>;
	// Generated code reads the entry array and the count byte at these places.
	static_assert(sizeof(DelegateEntry) == 16);
	static_assert(sizeof(DelegateSlot) == 16);
}
