#include "sdk/System/StringConversion.h"

#include <cstdio>

namespace vl::sys
{
	namespace
	{
		constexpr char32_t kReplacement = 0xFFFD;

		void appendCodePoint(std::string& target, char32_t cp)
		{
			if (cp < 0x80)
				target.push_back(static_cast<char>(cp));
			else if (cp < 0x800)
			{
				target.push_back(static_cast<char>(0xC0 | (cp >> 6)));
				target.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
			}
			else if (cp < 0x10000)
			{
				target.push_back(static_cast<char>(0xE0 | (cp >> 12)));
				target.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
				target.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
			}
			else
			{
				target.push_back(static_cast<char>(0xF0 | (cp >> 18)));
				target.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
				target.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
				target.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
			}
		}

		void appendUnit(std::u16string& target, char32_t cp)
		{
			if (cp < 0x10000)
				target.push_back(static_cast<char16_t>(cp));
			else
			{
				cp -= 0x10000;
				target.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
				target.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
			}
		}

		// The digit values of the first 128 characters; everything else is 0.
		constexpr auto kHexDigits = []
		{
			struct Table { unsigned char value[128]{}; } table;
			for (int i = 0; i < 10; ++i)
				table.value['0' + i] = static_cast<unsigned char>(i);
			for (int i = 0; i < 6; ++i)
			{
				table.value['A' + i] = static_cast<unsigned char>(10 + i);
				table.value['a' + i] = static_cast<unsigned char>(10 + i);
			}
			return table;
		}();

		template <class CharT>
		std::uint64_t parseHex(BaseStringView<CharT> text) noexcept
		{
			std::uint64_t value = 0;
			unsigned shift = 0;
			for (std::size_t i = text.Size(); i-- > 0 && shift < 64; shift += 4)
			{
				const auto ch = static_cast<std::make_unsigned_t<CharT>>(text[i]);
				if (ch < 128)
					value += static_cast<std::uint64_t>(kHexDigits.value[ch]) << shift;
			}
			return value;
		}
	}

	std::string narrowString(WStringView text)
	{
		std::string result(text.Size(), '\0');
		for (std::size_t i = 0; i < text.Size(); ++i)
			result[i] = static_cast<char>(text[i] & 0xFF);
		return result;
	}

	std::string narrowString(const char16_t* text)
	{
		return narrowString(WStringView(text));
	}

	std::u16string widenString(StringView text)
	{
		std::u16string result(text.Size(), u'\0');
		for (std::size_t i = 0; i < text.Size(); ++i)
			result[i] = static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(text[i])));
		return result;
	}

	void appendUtf8(std::string& target, WStringView text)
	{
		target.reserve(target.size() + text.Size());
		const std::size_t size = text.Size();
		for (std::size_t i = 0; i < size; ++i)
		{
			const char16_t unit = text[i];
			if (unit < 0x80)
			{
				target.push_back(static_cast<char>(unit));
				continue;
			}
			char32_t cp = unit;
			if (unit >= 0xD800 && unit <= 0xDBFF)
			{
				if (i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
				{
					cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
					++i;
				}
				else
					cp = kReplacement;
			}
			else if (unit >= 0xDC00 && unit <= 0xDFFF)
				cp = kReplacement;
			appendCodePoint(target, cp);
		}
	}

	std::string toUtf8(WStringView text)
	{
		std::string result;
		appendUtf8(result, text);
		return result;
	}

	void appendFromUtf8(std::u16string& target, StringView text)
	{
		target.reserve(target.size() + text.Size());
		const auto* bytes = reinterpret_cast<const unsigned char*>(text.Data());
		const std::size_t size = text.Size();
		std::size_t i = 0;
		while (i < size)
		{
			const unsigned char lead = bytes[i];
			if (lead < 0x80)
			{
				target.push_back(lead);
				++i;
				continue;
			}
			std::size_t length;
			char32_t cp;
			char32_t minimum;
			if (lead >= 0xC2 && lead <= 0xDF)
				length = 2, cp = lead & 0x1F, minimum = 0x80;
			else if (lead >= 0xE0 && lead <= 0xEF)
				length = 3, cp = lead & 0x0F, minimum = 0x800;
			else if (lead >= 0xF0 && lead <= 0xF4)
				length = 4, cp = lead & 0x07, minimum = 0x10000;
			else
			{
				target.push_back(static_cast<char16_t>(kReplacement));
				++i;
				continue;
			}
			// A broken sequence is replaced up to the first byte that cannot continue it.
			std::size_t used = 1;
			bool valid = true;
			while (used < length)
			{
				if (i + used >= size || (bytes[i + used] & 0xC0) != 0x80)
				{
					valid = false;
					break;
				}
				cp = (cp << 6) | (bytes[i + used] & 0x3F);
				++used;
			}
			if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
				valid = false;
			appendUnit(target, valid ? cp : kReplacement);
			i += used;
		}
	}

	std::u16string fromUtf8(StringView text)
	{
		std::u16string result;
		appendFromUtf8(result, text);
		return result;
	}

	std::uint64_t parseHex64(StringView text) noexcept { return parseHex(text); }
	std::uint64_t parseHex64(WStringView text) noexcept { return parseHex(text); }

	std::u16string toHexString(std::uint64_t value, std::uint8_t digits)
	{
		std::u16string text(digits, u'0');
		for (std::size_t position = digits; position > 0 && value != 0; --position, value >>= 4)
			text[position - 1] = u"0123456789ABCDEF"[value & 0xF];
		return text;
	}

	template <class CharT>
	std::basic_string<CharT> floatToString(float value, unsigned char precision)
	{
		if (precision < 1)
			precision = 1;
		else if (precision > 20)
			precision = 20;
		// Large magnitudes need more than 64 characters with 20 decimals.
		char buffer[80];
		int length = std::snprintf(buffer, sizeof(buffer), "%.*f", static_cast<int>(precision), static_cast<double>(value));
		if (length < 0)
			length = 0;
		else if (length >= static_cast<int>(sizeof(buffer)))
			length = static_cast<int>(sizeof(buffer)) - 1;
		while (length > 1 && buffer[length - 1] == '0' && buffer[length - 2] != '.')
			--length;
		return std::basic_string<CharT>(buffer, buffer + length);
	}

	template std::string floatToString<char>(float, unsigned char);
	template std::u16string floatToString<char16_t>(float, unsigned char);
}
