#pragma once
// A place in compiled code that jumps refer to. Labels are identified by
// their address; code generators map them to offsets.

#include <cstdint>

namespace vl::event
{
	struct Label
	{
		// 0 for the generators' own labels, 1 for resume labels (a 16-byte
		// resume record follows the place a resume label marks).
		std::uint8_t kind = 0;
		std::uint8_t reserved[2] = {0, 0};
		// Set for labels that are looked up across the functions of one module.
		std::uint8_t keep = 0;
	};
	static_assert(sizeof(Label) == 4);
}
