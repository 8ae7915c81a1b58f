#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"

#include "engine/Core/Object.h"
#include "engine/Core/ObjectAccessor.h"
#include "sdk/System/Format.h"

namespace vl::event
{
	std::string formatTemplateCall(sys::StringView name, sys::StringView argument)
	{
		return sys::format("{}<{}>", name, argument);
	}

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
		// Indices come from types of registered objects; an index that was never
		// registered still reads as an empty entry, never past the table.
		static const Entry none;
		const std::vector<Entry>& entries = Entries();
		return index < entries.size() ? entries[index] : none;
	}

	const ArrayBytecodeOperations* ObjectBytecodeRegistry::GetArrayOperations(std::uint8_t index)
	{
		const Entry& entry = GetEntry(index);
		return entry.m_refCountable ? &entry.m_arrayOperations : nullptr;
	}

	bool ObjectBytecodeRegistry::IsIndirectObject(const core::Object& object)
	{
		if (object.IsValidType() && IsIndirectType(object.GetType()))
			return true;
		return core::isUserPredefinedObject(object);
	}

	std::size_t ObjectBytecodeRegistry::GetNumEntries() noexcept
	{
		return Entries().size();
	}
}
