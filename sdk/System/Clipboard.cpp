#include "sdk/System/Clipboard.h"

#include "platform/window/Clipboard.h"
#include "sdk/System/StringConversion.h"

#include <cstring>
#include <unordered_map>

namespace vl::sys
{
	namespace
	{
		// The formats of the two text types.
		constexpr std::uint32_t TextFormat = 1;
		constexpr std::uint32_t UnicodeTextFormat = 13;
		constexpr std::uint32_t FirstCustomFormat = 0xC000;

		std::uint32_t formatOf(ClipboardDataType type)
		{
			return type == ClipboardDataType::UnicodeText ? UnicodeTextFormat : TextFormat;
		}

		// The text part of clipboard bytes: up to the first zero unit.
		template <class CharT>
		std::basic_string<CharT> textBefore(ClipboardBytes bytes)
		{
			std::basic_string<CharT> text(static_cast<std::size_t>(bytes.Size() / sizeof(CharT)), CharT(0));
			std::memcpy(text.data(), bytes.Data(), text.size() * sizeof(CharT));
			text.resize(std::char_traits<CharT>::length(text.c_str()));
			return text;
		}
	}

	bool Clipboard::Open()
	{
		return platform::isClipboardAvailable();
	}

	void Clipboard::Close()
	{
	}

	void Clipboard::Empty()
	{
		platform::setClipboardText({});
	}

	std::string Clipboard::GetData(ClipboardDataType type)
	{
		return GetData(formatOf(type));
	}

	std::string Clipboard::GetData(std::uint32_t format)
	{
		if (format != TextFormat && format != UnicodeTextFormat)
			return {};
		std::optional<std::string> text = platform::getClipboardText();
		if (!text)
			return {};
		if (format == TextFormat)
			return std::string(text->c_str(), text->size() + 1);
		const std::u16string wide = fromUtf8(*text);
		return std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(char16_t));
	}

	bool Clipboard::HasClipboardData(ClipboardDataType type)
	{
		return HasClipboardData(formatOf(type));
	}

	bool Clipboard::HasClipboardData(std::uint32_t format)
	{
		return (format == TextFormat || format == UnicodeTextFormat) && platform::hasClipboardText();
	}

	void Clipboard::SetData(ClipboardDataType type, ClipboardBytes bytes)
	{
		SetData(formatOf(type), bytes);
	}

	void Clipboard::SetData(std::uint32_t format, ClipboardBytes bytes)
	{
		if (format == TextFormat)
			platform::setClipboardText(textBefore<char>(bytes));
		else if (format == UnicodeTextFormat)
			platform::setClipboardText(toUtf8(textBefore<char16_t>(bytes)));
	}

	unsigned char registerCustomClipboardType(WStringView name)
	{
		static std::unordered_map<std::u16string, std::uint32_t> formats;
		const std::u16string key = name.SubView(0, 255).ToString();
		const auto [entry, added] = formats.try_emplace(key, FirstCustomFormat + static_cast<std::uint32_t>(formats.size()));
		return static_cast<unsigned char>(entry->second & 0xFF);
	}
}
