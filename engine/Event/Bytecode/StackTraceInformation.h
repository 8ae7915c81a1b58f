#pragma once
// The table from generated-code addresses to the script positions they were
// made from. Keys are the code address plus one, sorted; a return address
// belongs to the last entry whose key is at most it (the instruction that
// starts before it). A blank line ends the coverage of the entry before it.
//
// This form holds the insertion and lookups that the interpreter's stack
// traces use; the block, instance and frame recorders that fill it while
// blocks are linked, and the removal of a block's lines, come with linking.

#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	// One line of compiled script code. The views point into the block's and
	// frames' names and the instructions' node sources.
	struct StackTraceLine
	{
		sys::WStringView blockName;
		// All bits set for frames of the block itself.
		std::uint64_t assetUID = 0;
		sys::WStringView frameName;
		sys::WStringView sourceName;
		std::uint8_t frameType = 0;
		std::uint8_t isStatic = 0;
		std::uint8_t callType = 0;
		std::uint32_t sourceUID = 0;
	};

	class StackTraceInformation
	{
	public:
		struct Entry
		{
			std::uintptr_t key;
			StackTraceLine line;
		};

		// Inserts {address + 1, line} at the index, then moves the index on.
		void InsertAt(std::int32_t& index, const void* address, const StackTraceLine& line);
		// A blank line behind every entry whose key is at most the address.
		void AddBlankLine(const void* address);

		// Null for an empty table and for an address outside the covered keys.
		const StackTraceLine* FindLine(const void* address) const noexcept;
		// For addresses known to lie in script code behind the first entry;
		// below it, the first entry's line.
		const StackTraceLine* FindLineUnchecked(const void* address) const noexcept;

		const sys::Vector<Entry, std::uint32_t>& GetEntries() const noexcept { return m_vEntries; }

	private:
		std::uint32_t UpperBound(std::uintptr_t value) const noexcept;

		sys::Vector<Entry, std::uint32_t> m_vEntries;
	};
}
