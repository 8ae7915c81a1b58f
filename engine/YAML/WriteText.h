#pragma once
// Text pieces shared by the nodes' writers.

#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::yaml::impl
{
	// A line feed, then the indentation: indentation / 4 tabs and indentation % 4 spaces.
	void appendLineBreak(std::string& output, std::uint32_t indentation);

	// The text in UTF-8 with every `quote` written as `replacement`.
	void appendEscaped(std::string& output, sys::WStringView text, char16_t quote, sys::StringView replacement);

	// True when the text written plain would read back as other syntax or as
	// another text: a list item ("- "), a quoted scalar, a flow collection or
	// a literal block by its first character, a map by ": " or a final ":",
	// lost leading or trailing white space, several lines. Inside a flow
	// collection, "," and closing brackets end a plain text as well. A
	// leading "#" is plain data to the reader and needs nothing.
	bool needsQuotes(sys::WStringView text, bool inFlow) noexcept;

	// A map key: plain, or single-quoted when needsQuotes says so. An empty
	// key reads back from its plain form.
	void appendKey(std::string& output, sys::WStringView key, bool inFlow);

	// The indentation of a map's children: the space part dropped, one tab deeper.
	constexpr std::uint32_t childIndentation(std::uint32_t indentation) noexcept
	{
		return indentation - (indentation & 3u) + 4u;
	}
}
