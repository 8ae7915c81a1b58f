#pragma once
// The script side of object types: one entry per object type index, telling
// the script code how a reference of the type is held (directly or through
// an indirection, counted or not) and how its validity is tested. Array
// operations and the remaining function slots join it with the bytecode
// generator.

#include "sdk/System/StringView.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl::event
{
	class ObjectBytecodeRegistry
	{
	public:
		// The validity test of a referenced object; none means the generic test.
		using ValidCheck = bool (*)(const void* object);

		struct Entry
		{
			// The registrant keeps the text alive.
			sys::WStringView m_name;
			std::uint8_t m_indirectType = 0;
			std::uint8_t m_refCountable = 0;
			// Given the referenced object (never null).
			ValidCheck m_isValidReference = nullptr;
			// Given the object pointer, which may be null.
			ValidCheck m_isValidPointer = nullptr;
		};

		// Stores the entry at the index; the table grows to hold it, with
		// default entries in between.
		static void Register(std::uint8_t index, const Entry& entry);
		// The entry at the index, a default entry for an index never registered.
		static const Entry& GetEntry(std::uint8_t index);
		static sys::WStringView GetObjectName(std::uint8_t index) { return GetEntry(index).m_name; }
		static bool IsIndirectType(std::uint8_t index) { return GetEntry(index).m_indirectType != 0; }
		static bool IsRefCountable(std::uint8_t index) { return GetEntry(index).m_refCountable != 0; }
		// Up to 256.
		static std::size_t GetNumEntries() noexcept;

	private:
		static std::vector<Entry>& Entries();
	};
}
