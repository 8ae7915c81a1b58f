#include "platform/window/Instance.h"

#include <filesystem>
#include <system_error>

namespace vl::platform
{
	InstanceHandle Instance::GetCurrent()
	{
		static const Instance current = []
		{
			std::error_code error;
			const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
			return Instance(error ? std::string() : program.string());
		}();
		return &current;
	}
}
