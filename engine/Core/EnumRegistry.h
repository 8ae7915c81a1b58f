#pragma once
// The names and values of every reflected enumeration, per enum type index,
// and the declaration of enumerations at run time. Main thread only.

#include "engine/Core/Enum.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace vl::core
{
	class EnumRegistry
	{
	public:
		// The value of that name; else, for a name made only of digits, '.'
		// and 'f', the number it starts with when the enumeration has that
		// value; else 0.
		static Enum GetEnumValue(std::uint8_t type, sys::WStringView name);
		// A name of the value (any one when several share it); empty when none.
		static sys::WStringView GetEnumValueName(const Enum& value);
		static bool IsValidEnumValue(const Enum& value) { return !GetEnumValueName(value).IsEmpty(); }
		// The values in registration order; an enumeration without any raises
		// the out-of-range error.
		static sys::ArrayView<const Enum, std::uint8_t> GetEnumValues(std::uint8_t type);
		// The first registered value, or 0 of the type when it has none.
		static Enum GetFirstValue(std::uint8_t type);

		// Declares an enumeration of `size` bytes per value and returns its index.
		static std::uint8_t RegisterRuntimeEnum(sys::WStringView name, std::uint8_t size);
		// Adds a value to the enumeration of that name; an unknown enumeration
		// raises the out-of-range error.
		static void RegisterRuntimeEnumValue(sys::WStringView enumName, std::int32_t value, sys::WStringView valueName);

		// Registers the compiled-in enumeration E under `name` with its values
		// in declaration order.
		template <class E>
		static void RegisterEnum(sys::WStringView name, std::initializer_list<std::pair<sys::WStringView, E>> values)
		{
			const std::uint8_t type = EnumHelper<E>::GetStaticType();
			RegisterEnumType(type, name, static_cast<std::uint8_t>(sizeof(E)));
			for (const auto& [valueName, value] : values)
				RegisterEnumValue(type, static_cast<std::int32_t>(value), valueName);
		}

		// Marks the method entry (size, registered), registers the name and
		// creates the empty value map; a type registered before keeps its values.
		static void RegisterEnumType(std::uint8_t type, sys::WStringView name, std::uint8_t size);
		// A name keeps its first value; every value joins the type's list. The
		// type must be registered (else the out-of-range error).
		static void RegisterEnumValue(std::uint8_t type, std::int32_t value, sys::WStringView name);
	};
}
