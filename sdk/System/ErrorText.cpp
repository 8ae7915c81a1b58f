#include "sdk/System/ErrorText.h"

#include "sdk/System/StringConversion.h"

#include <cerrno>
#include <cstring>

namespace vl::sys
{
	std::string getErrnoText(int errorNumber)
	{
		// glibc answers "Unknown error N" for numbers it has no name for; the
		// plain number is what callers expect then.
		if (!::strerrorname_np(errorNumber))
			return std::to_string(errorNumber);
		char buffer[256];
		// The GNU form returns either the buffer or a static text.
		const char* text = ::strerror_r(errorNumber, buffer, sizeof(buffer));
		return text;
	}

	std::u16string formatSystemMessage(std::int32_t code)
	{
		return fromUtf8(getErrnoText(code));
	}

	std::u16string getErrorText(std::int32_t code)
	{
		return formatSystemMessage(code);
	}

	std::u16string getLastErrorText()
	{
		const int error = errno;
		if (error == 0)
			return {};
		return getErrorText(error);
	}
}
