#pragma once
// The texts that typed values are stored as: booleans "1"/"0", integers in
// decimal (signed ones with "-"), floats with six decimals and trailing
// zeros removed down to one decimal.

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vl::yaml
{
	// The value types that the typed accessors write and read as text.
	template <class T>
	concept TextValue = std::same_as<T, bool> || std::same_as<T, float> ||
		(std::integral<T> && !std::same_as<T, char> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
			!std::same_as<T, char32_t> && !std::same_as<T, wchar_t>);

	namespace impl
	{
		std::u16string signedToText(std::int64_t value);
		std::u16string unsignedToText(std::uint64_t value);
		std::u16string floatToText(float value);

		template <TextValue T>
		std::u16string toValueText(T value)
		{
			if constexpr (std::is_same_v<T, bool>)
				return value ? u"1" : u"0";
			else if constexpr (std::is_same_v<T, float>)
				return floatToText(value);
			else if constexpr (std::is_signed_v<T>)
				return signedToText(value);
			else
				return unsignedToText(value);
		}
	}
}
