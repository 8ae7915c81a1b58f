#include "engine/Event/Bytecode/StructBytecodeRegistry.h"

namespace vl::event
{
	std::vector<StructBytecodeRegistry::Slot>& StructBytecodeRegistry::Entries()
	{
		static std::vector<Slot> s_vEntries;
		return s_vEntries;
	}

	void StructBytecodeRegistry::Register(std::uint8_t index, const Entry& entry)
	{
		std::vector<Slot>& entries = Entries();
		if (entries.size() <= index)
			entries.resize(std::size_t(index) + 1);
		entries[index] = Slot{entry, true};
	}

	const StructBytecodeRegistry::Entry& StructBytecodeRegistry::GetEntry(std::uint8_t index)
	{
		static const Entry none;
		const Entry* entry = Find(index);
		return entry ? *entry : none;
	}

	const StructBytecodeRegistry::Entry* StructBytecodeRegistry::Find(std::uint8_t index) noexcept
	{
		const std::vector<Slot>& entries = Entries();
		if (index >= entries.size() || !entries[index].isRegistered)
			return nullptr;
		return &entries[index].entry;
	}
}
