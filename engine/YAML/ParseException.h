#pragma once
// The reader's error: a text that is not a document of the engine's YAML
// subset (broken indentation, an unterminated quote or flow collection,
// text that is not UTF-8). The message names the line, counted from 1.

#include "sdk/File/FileException.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::yaml
{
	class ParseException : public file::FileException
	{
	public:
		// Message "Line {line}: {reason}".
		ParseException(std::uint32_t line, sys::StringView reason);
		// A ready message about the given line (used to add the file's path).
		ParseException(std::string message, std::uint32_t line) : FileException(message), m_line(line) {}

		std::uint32_t GetLine() const noexcept { return m_line; }

	private:
		std::uint32_t m_line;
	};
}
