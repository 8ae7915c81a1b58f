#include "engine/Event/Compile/CleanupHandlerInformation.h"

#include <algorithm>
#include <functional>

namespace vl::event
{
	namespace
	{
		bool startsBefore(const CleanupHandlerInformation::Entry& entry, const void* address)
		{
			return std::less<const void*>()(entry.address, address);
		}
	}

	std::uint32_t CleanupHandlerInformation::FindInsertionIndex(const void* address) const noexcept
	{
		const Entry* found = std::lower_bound(m_vEntries.begin(), m_vEntries.end(), address, &startsBefore);
		return static_cast<std::uint32_t>(found - m_vEntries.begin());
	}

	void CleanupHandlerInformation::Insert(std::uint32_t index, const void* address, const void* handler)
	{
		m_vEntries.Insert(index, Entry{address, handler});
	}

	const void* CleanupHandlerInformation::Find(const void* address) const noexcept
	{
		// The first entry that starts above the address; its predecessor covers it.
		const Entry* above = std::upper_bound(m_vEntries.begin(), m_vEntries.end(), address,
											  [](const void* value, const Entry& entry) { return std::less<const void*>()(value, entry.address); });
		return above == m_vEntries.begin() ? nullptr : (above - 1)->handler;
	}
}
