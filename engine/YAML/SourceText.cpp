#include "engine/YAML/SourceText.h"

#include "engine/YAML/ParseException.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vl::yaml
{
	namespace
	{
		[[noreturn]] void failAt(const unsigned char* begin, const unsigned char* fault)
		{
			const auto line = static_cast<std::uint32_t>(std::count(begin, fault, '\n') + 1);
			throw ParseException(line, "The text is not UTF-8 text (invalid UTF-8 or binary data).");
		}

		// Decodes one sequence of 2 to 4 bytes at `p`; returns its length, or 0 when it is invalid.
		std::size_t decodeSequence(const unsigned char* p, const unsigned char* end, char32_t& codePoint) noexcept
		{
			const unsigned char lead = *p;
			std::size_t length;
			char32_t minimum;
			if (lead >= 0xC2 && lead <= 0xDF)
				length = 2, codePoint = lead & 0x1Fu, minimum = 0x80;
			else if (lead >= 0xE0 && lead <= 0xEF)
				length = 3, codePoint = lead & 0x0Fu, minimum = 0x800;
			else if (lead >= 0xF0 && lead <= 0xF4)
				length = 4, codePoint = lead & 0x07u, minimum = 0x10000;
			else
				return 0;
			if (static_cast<std::size_t>(end - p) < length)
				return 0;
			for (std::size_t i = 1; i < length; ++i)
			{
				if ((p[i] & 0xC0u) != 0x80u)
					return 0;
				codePoint = (codePoint << 6) | (p[i] & 0x3Fu);
			}
			if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
				return 0;
			return length;
		}

		constexpr std::uint64_t HighBits = 0x8080808080808080ull;
		constexpr std::uint64_t LowBits = 0x0101010101010101ull;
	}

	SourceText SourceText::FromUtf8(sys::StringView text)
	{
		SourceText result;
		if (text.IsEmpty())
			return result;
		// UTF-16 never needs more units than UTF-8 has bytes.
		result.m_pText = sys::Pointer<char16_t[]>(new char16_t[text.Size()]);
		char16_t* out = result.m_pText.Get();
		const auto* begin = reinterpret_cast<const unsigned char*>(text.Data());
		const auto* end = begin + text.Size();
		const auto* p = begin;
		while (p < end)
		{
			// Eight ASCII bytes without a zero at once: the common case.
			if (end - p >= 8)
			{
				std::uint64_t word;
				std::memcpy(&word, p, 8);
				const bool hasZero = ((word - LowBits) & ~word & HighBits) != 0;
				if ((word & HighBits) == 0 && !hasZero)
				{
					for (int i = 0; i < 8; ++i)
						out[i] = p[i];
					out += 8;
					p += 8;
					continue;
				}
			}
			const unsigned char byte = *p;
			if (byte < 0x80)
			{
				if (byte == 0)
					failAt(begin, p);
				*out++ = byte;
				++p;
				continue;
			}
			char32_t codePoint;
			const std::size_t length = decodeSequence(p, end, codePoint);
			if (length == 0)
				failAt(begin, p);
			if (codePoint < 0x10000)
				*out++ = static_cast<char16_t>(codePoint);
			else
			{
				codePoint -= 0x10000;
				*out++ = static_cast<char16_t>(0xD800 + (codePoint >> 10));
				*out++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
			}
			p += length;
		}
		result.m_size = static_cast<std::size_t>(out - result.m_pText.Get());
		return result;
	}
}
