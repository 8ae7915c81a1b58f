#include "engine/Event/Jit/JitRoutinesObjects.h"

#include "engine/Core/String.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <new>

namespace vl::event::impl
{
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
}
