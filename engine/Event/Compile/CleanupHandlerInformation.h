#pragma once
// A table of generated-code ranges and their cleanup handlers, sorted by
// address: the handler of an address is the one of the greatest range start
// not above it.
//
// This form holds the insertion and lookup that finished code segments use;
// removing a block's run of entries joins it with the runtime storage.

#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	class CleanupHandlerInformation
	{
	public:
		struct Entry
		{
			const void* address;
			const void* handler;
		};

		// The index at which an entry for the address keeps the table sorted.
		std::uint32_t FindInsertionIndex(const void* address) const noexcept;
		void Insert(std::uint32_t index, const void* address, const void* handler);
		// Called once after a run of insertions.
		void EndInsertion() noexcept {}

		// Null when no range starts at or below the address.
		const void* Find(const void* address) const noexcept;

		const sys::Vector<Entry, std::uint32_t>& GetEntries() const noexcept { return m_vEntries; }

	private:
		sys::Vector<Entry, std::uint32_t> m_vEntries;
	};
}
