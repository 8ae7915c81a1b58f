#include "engine/Event/Bytecode/StackTraceInformation.h"

#include <algorithm>

namespace vl::event
{
	namespace
	{
		std::uintptr_t stackTraceKey(const void* address) noexcept { return reinterpret_cast<std::uintptr_t>(address); }
	}

	std::uint32_t StackTraceInformation::UpperBound(std::uintptr_t value) const noexcept
	{
		const Entry* found = std::upper_bound(m_vEntries.begin(), m_vEntries.end(), value,
											  [](std::uintptr_t searched, const Entry& entry) { return searched < entry.key; });
		return static_cast<std::uint32_t>(found - m_vEntries.begin());
	}

	void StackTraceInformation::InsertAt(std::int32_t& index, const void* address, const StackTraceLine& line)
	{
		m_vEntries.Insert(static_cast<std::uint32_t>(index), Entry{stackTraceKey(address) + 1, line});
		index++;
	}

	void StackTraceInformation::AddBlankLine(const void* address)
	{
		m_vEntries.Insert(UpperBound(stackTraceKey(address)), Entry{stackTraceKey(address) + 1, StackTraceLine()});
	}

	const StackTraceLine* StackTraceInformation::FindLine(const void* address) const noexcept
	{
		const std::uintptr_t value = stackTraceKey(address);
		if (m_vEntries.IsEmpty() || value < m_vEntries.Data()[0].key || value > m_vEntries.Back().key)
			return nullptr;
		return &m_vEntries.Data()[UpperBound(value) - 1].line;
	}

	const StackTraceLine* StackTraceInformation::FindLineUnchecked(const void* address) const noexcept
	{
		const std::uint32_t position = UpperBound(stackTraceKey(address));
		if (m_vEntries.IsEmpty())
			return nullptr;
		return &m_vEntries.Data()[position == 0 ? 0 : position - 1].line;
	}
}
