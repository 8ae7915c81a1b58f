#include "engine/YAML/ValueText.h"

#include "sdk/System/StringConversion.h"

namespace vl::yaml::impl
{
	std::u16string unsignedToText(std::uint64_t value)
	{
		char16_t digits[20];
		char16_t* first = digits + 20;
		do
		{
			*--first = static_cast<char16_t>(u'0' + value % 10);
			value /= 10;
		} while (value != 0);
		return std::u16string(first, digits + 20);
	}

	std::u16string signedToText(std::int64_t value)
	{
		if (value >= 0)
			return unsignedToText(static_cast<std::uint64_t>(value));
		// Negated in unsigned arithmetic, so the smallest value keeps its digits.
		std::u16string text = unsignedToText(std::uint64_t(0) - static_cast<std::uint64_t>(value));
		text.insert(text.begin(), u'-');
		return text;
	}

	std::u16string floatToText(float value)
	{
		return sys::floatToString<char16_t>(value, 6);
	}
}
