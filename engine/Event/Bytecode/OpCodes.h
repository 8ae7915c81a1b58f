#pragma once
// The one-byte operation codes of compiled script code. Several instruction
// kinds share an opcode; 194, 218 and 219 are never produced.

#include <cstdint>

namespace vl::event
{
	enum class OpCodes : std::uint8_t
	{
		PushWord = 0,
		PushByte = 1,
		PushDword = 2,
		PushQword = 3,
		// One past the last operation: the opcode of a location form that a
		// family does not have.
		Invalid = 234,
	};

	constexpr OpCodes toOpCode(std::uint8_t value) noexcept { return static_cast<OpCodes>(value); }
	constexpr std::uint8_t fromOpCode(OpCodes value) noexcept { return static_cast<std::uint8_t>(value); }
}
