#include "sdk/System/SystemVersion.h"

#include <sys/utsname.h>

#include <cctype>
#include <string_view>

namespace vl::sys
{
	SystemVersion getSystemVersion()
	{
		SystemVersion version;
		utsname names{};
		if (::uname(&names) != 0)
			return version;

		std::string_view release(names.release);
		std::uint32_t* const numbers[] = {&version.major, &version.minor, &version.build};
		for (std::size_t index = 0; index < 3; ++index)
		{
			// Each number but the first follows one dot.
			if (index > 0)
			{
				if (release.size() < 2 || release.front() != '.' || !std::isdigit(static_cast<unsigned char>(release[1])))
					break;
				release.remove_prefix(1);
			}
			std::uint32_t value = 0;
			std::size_t digits = 0;
			while (digits < release.size() && std::isdigit(static_cast<unsigned char>(release[digits])))
				value = value * 10 + static_cast<std::uint32_t>(release[digits++] - '0');
			if (digits == 0)
				break;
			*numbers[index] = value;
			release.remove_prefix(digits);
		}
		version.suffix.assign(release);
		return version;
	}
}
