#include "engine/Event/ObjectBytecodeRegistry.h"

namespace vl::event
{
	std::vector<ObjectBytecodeRegistry::Entry>& ObjectBytecodeRegistry::Entries()
	{
		static std::vector<Entry> s_vEntries;
		return s_vEntries;
	}

	void ObjectBytecodeRegistry::Register(std::uint8_t index, const Entry& entry)
	{
		std::vector<Entry>& entries = Entries();
		if (entries.size() <= index)
			entries.resize(std::size_t(index) + 1);
		entries[index] = entry;
	}

	const ObjectBytecodeRegistry::Entry& ObjectBytecodeRegistry::GetEntry(std::uint8_t index)
	{
		static const Entry none;
		const std::vector<Entry>& entries = Entries();
		return index < entries.size() ? entries[index] : none;
	}

	std::size_t ObjectBytecodeRegistry::GetNumEntries() noexcept
	{
		return Entries().size();
	}
}
