#include "engine/YAML/ParseException.h"

#include "sdk/System/Format.h"

namespace vl::yaml
{
	ParseException::ParseException(std::uint32_t line, sys::StringView reason)
		: FileException(sys::format("Line {}: {}", line, reason)), m_line(line)
	{
	}
}
