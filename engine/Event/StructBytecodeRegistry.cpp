#include "engine/Event/StructBytecodeRegistry.h"

#include <utility>

namespace vl::event
{
	std::vector<StructBytecodeRegistry::Entry>& StructBytecodeRegistry::Entries()
	{
		static std::vector<Entry> s_vEntries;
		return s_vEntries;
	}

	void StructBytecodeRegistry::Register(std::uint8_t index, std::string name)
	{
		std::vector<Entry>& entries = Entries();
		if (entries.size() <= index)
			entries.resize(std::size_t(index) + 1);
		entries[index] = Entry{index, std::move(name), true};
	}

	const StructBytecodeRegistry::Entry* StructBytecodeRegistry::Find(std::uint8_t index) noexcept
	{
		const std::vector<Entry>& entries = Entries();
		if (index >= entries.size() || !entries[index].m_isRegistered)
			return nullptr;
		return &entries[index];
	}
}
