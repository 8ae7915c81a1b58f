#include "engine/Event/Jit/JitRoutinesObjects.h"

#include "engine/Core/String.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <cstring>
#include <new>

namespace vl::event::impl
{
	namespace
	{
		// The stack holds the code entry on top and the object above it; a set
		// keeps the object first.
		DelegateEntry entryOfStackValue(const void* value) noexcept
		{
			const char* words = static_cast<const char*>(value);
			DelegateEntry entry;
			std::memcpy(&entry.pEntry, words, 8);
			std::memcpy(&entry.pObject, words + 8, 8);
			return entry;
		}
	}

	void destroyString(core::String* string) noexcept
	{
		string->~String();
		new (string) core::String();
	}

	void assignString(core::String* destination, const core::String* source)
	{
		*destination = *source;
	}

	void constructString(core::String* destination, const core::String* source)
	{
		new (destination) core::String(*source);
	}

	void freeDelegateEntries(DelegateSlot* set) noexcept
	{
		set->~DelegateSlot();
		new (set) DelegateSlot();
	}

	const DelegateEntry* delegateSetEntry(const DelegateSlot* set, std::uint32_t index)
	{
		const std::uint8_t entry = static_cast<std::uint8_t>(index);
		if (entry >= set->Size())
			throw VLRuntimeError(sys::format("Delegate entry {} was out of range ({}).", static_cast<std::uint32_t>(entry),
													static_cast<std::uint32_t>(set->Size())));
		return set->begin() + entry;
	}

	void insertDelegate(DelegateSlot* set, const void* value)
	{
		set->Insert(entryOfStackValue(value));
	}

	void eraseDelegate(DelegateSlot* set, const void* value)
	{
		set->Erase(entryOfStackValue(value));
	}
}
