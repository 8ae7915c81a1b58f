#include "engine/YAML/WriteText.h"

namespace vl::yaml::impl
{
	void appendLineBreak(std::string& output, std::uint32_t indentation)
	{
		output.push_back('\n');
		output.append(indentation >> 2, '\t');
		output.append(indentation & 3u, ' ');
	}
}
