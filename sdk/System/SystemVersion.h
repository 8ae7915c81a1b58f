#pragma once
// The version of the running operating system's kernel.

#include <cstdint>
#include <string>

namespace vl::sys
{
	struct SystemVersion
	{
		std::uint32_t major = 0;
		std::uint32_t minor = 0;
		std::uint32_t build = 0;
		// What the release text carries after the three numbers ("-18-amd64").
		std::string suffix;
	};

	// From the kernel's release text ("6.1.0-18-amd64"); numbers it lacks stay 0.
	SystemVersion getSystemVersion();
}
