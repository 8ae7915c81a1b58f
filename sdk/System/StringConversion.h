#pragma once
// Moving text between the two widths, and numbers to and from text.
//
// Two kinds of width conversion exist side by side and must not be mixed up:
// UTF-8 (toUtf8/fromUtf8) wherever real text crosses the boundary, and the
// byte-wise forms (narrowString/widenString) for identifiers known to be ASCII.

#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::sys
{
	// Keeps the low byte of every UTF-16 unit.
	std::string narrowString(WStringView text);
	std::string narrowString(const char16_t* text);
	// Every byte becomes one unit by sign extension (0x80-0xFF become 0xFF80-0xFFFF).
	std::u16string widenString(StringView text);

	// UTF-16 to UTF-8 and back. Invalid input (a lone surrogate, a broken
	// sequence) becomes U+FFFD; there is no error path.
	std::string toUtf8(WStringView text);
	void appendUtf8(std::string& target, WStringView text);
	std::u16string fromUtf8(StringView text);
	void appendFromUtf8(std::u16string& target, StringView text);

	// Hexadecimal text to a 64-bit value; every character that is not a
	// hexadecimal digit counts as 0. Only the last 16 digits count.
	std::uint64_t parseHex64(StringView text) noexcept;
	std::uint64_t parseHex64(WStringView text) noexcept;
	// The value as exactly `digits` upper-case hexadecimal digits, most
	// significant first; digits above the value's 16 are zeros.
	std::u16string toHexString(std::uint64_t value, std::uint8_t digits);

	// printf("%.{precision}f") with trailing zeros removed down to one decimal:
	// 1.5 stays "1.5", 2 becomes "2.0". The precision is clamped to 1..20.
	template <class CharT = char>
	std::basic_string<CharT> floatToString(float value, unsigned char precision);

	extern template std::string floatToString<char>(float, unsigned char);
	extern template std::u16string floatToString<char16_t>(float, unsigned char);
}
