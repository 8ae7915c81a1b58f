#pragma once
// Text pieces shared by the nodes' writers.

#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::yaml::impl
{
	// A line feed, then the indentation: indentation / 4 tabs and indentation % 4 spaces.
	void appendLineBreak(std::string& output, std::uint32_t indentation);

	// The indentation of a map's children: the space part dropped, one tab deeper.
	constexpr std::uint32_t childIndentation(std::uint32_t indentation) noexcept
	{
		return indentation - (indentation & 3u) + 4u;
	}
}
