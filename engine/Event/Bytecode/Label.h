#pragma once
// A place in compiled code that jumps refer to. Labels are identified by
// their address; code generators map them to offsets. A label belongs to
// whoever made it until an instruction places it, and from then on to that
// placing instruction; jumps and jump tables only point at it.

#include <cstdint>

namespace vl::event
{
	struct Label
	{
		// 0 for the generators' own labels, 1 for yield targets (resume
		// labels: a 16-byte resume record follows the place they mark).
		std::uint8_t kind = 0;
		// Set once an instruction operand refers to the label.
		std::uint8_t referenced = 0;
		// Set once a place-label instruction has taken the label over.
		std::uint8_t placed = 0;
		// Set for labels that are looked up across the functions of one module.
		std::uint8_t keep = 0;

		bool IsYieldTarget() const noexcept { return kind != 0; }
		bool IsReferenced() const noexcept { return referenced != 0; }
		bool IsPlaced() const noexcept { return placed != 0; }
	};
	static_assert(sizeof(Label) == 4);
}
