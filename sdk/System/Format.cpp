#include "sdk/System/Format.h"

#include "sdk/System/StringConversion.h"

#include <charconv>

namespace vl::sys::impl
{
	namespace
	{
		constexpr char kInvalid[] = "{INVALID}";

		template <class CharT>
		void appendAscii(std::basic_string<CharT>& target, const char* text, std::size_t size)
		{
			if constexpr (std::is_same_v<CharT, char>)
				target.append(text, size);
			else
				target.append(text, text + size);
		}

		template <class CharT>
		void appendArgument(std::basic_string<CharT>& target, const FormatArg& arg)
		{
			char digits[24];
			switch (arg.kind)
			{
			case FormatArg::Kind::Signed:
			{
				const auto end = std::to_chars(digits, digits + sizeof(digits), arg.s).ptr;
				appendAscii(target, digits, static_cast<std::size_t>(end - digits));
				break;
			}
			case FormatArg::Kind::Unsigned:
			{
				const auto end = std::to_chars(digits, digits + sizeof(digits), arg.u).ptr;
				appendAscii(target, digits, static_cast<std::size_t>(end - digits));
				break;
			}
			case FormatArg::Kind::Float:
			{
				const std::string text = floatToString(static_cast<float>(arg.f), 6);
				appendAscii(target, text.data(), text.size());
				break;
			}
			case FormatArg::Kind::Narrow:
				if constexpr (std::is_same_v<CharT, char>)
					target.append(arg.narrow.data, arg.narrow.size);
				else
					appendFromUtf8(target, StringView(arg.narrow.data, arg.narrow.size));
				break;
			case FormatArg::Kind::Wide:
				if constexpr (std::is_same_v<CharT, char>)
					appendUtf8(target, WStringView(arg.wide.data, arg.wide.size));
				else
					target.append(arg.wide.data, arg.wide.size);
				break;
			}
		}

		template <class CharT>
		void formatText(std::basic_string<CharT>& target, BaseStringView<CharT> format, const FormatArg* args, std::size_t count)
		{
			target.reserve(target.size() + format.Size() + count * 8);
			std::size_t current = 0;
			std::size_t pos = 0;
			while (pos < format.Size())
			{
				const std::size_t open = format.Find(CharT('{'), pos);
				const std::size_t close = open == format.npos ? format.npos : format.Find(CharT('}'), open + 1);
				if (close == format.npos)
					break;
				target.append(format.Data() + pos, open - pos);
				if (close > open + 1)
				{
					// The index is a byte; characters other than digits are skipped.
					unsigned char index = 0;
					for (std::size_t i = open + 1; i < close; ++i)
						if (format[i] >= CharT('0') && format[i] <= CharT('9'))
							index = static_cast<unsigned char>(index * 10 + (format[i] - CharT('0')));
					current = index;
				}
				if (current < count)
					appendArgument(target, args[current]);
				else
					appendAscii(target, kInvalid, sizeof(kInvalid) - 1);
				++current;
				pos = close + 1;
			}
			target.append(format.Data() + pos, format.Size() - pos);
		}
	}

	void formatInto(std::string& target, StringView format, const FormatArg* args, std::size_t count)
	{
		formatText(target, format, args, count);
	}

	void formatInto(std::u16string& target, WStringView format, const FormatArg* args, std::size_t count)
	{
		formatText(target, format, args, count);
	}
}
