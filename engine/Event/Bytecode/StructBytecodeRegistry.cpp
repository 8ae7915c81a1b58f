#include "engine/Event/Bytecode/StructBytecodeRegistry.h"

namespace vl::event
{
	std::vector<StructBytecodeRegistry::Slot>& StructBytecodeRegistry::Entries()
	{
		static std::vector<Slot> s_vEntries;
		return s_vEntries;
	}

	namespace
	{
		StructBytecodeRegistry::RegisterHook s_registerHook = nullptr;
	}

	void StructBytecodeRegistry::Register(std::uint8_t index, const Entry& entry)
	{
		std::vector<Slot>& entries = Entries();
		if (entries.size() <= index)
			entries.resize(std::size_t(index) + 1);
		entries[index] = Slot{entry, true};
		if (s_registerHook)
			s_registerHook(index);
	}

	void StructBytecodeRegistry::SetArrayOperations(std::uint8_t index, const ArrayBytecodeOperations& operations) noexcept
	{
		std::vector<Slot>& entries = Entries();
		if (index < entries.size() && entries[index].isRegistered)
			entries[index].entry.m_arrayOperations = operations;
	}

	void StructBytecodeRegistry::SetRegisterHook(RegisterHook hook)
	{
		s_registerHook = hook;
		if (!hook)
			return;
		const std::size_t count = Entries().size();
		for (std::size_t index = 0; index < count; ++index)
			if (Entries()[index].isRegistered)
				hook(static_cast<std::uint8_t>(index));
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
