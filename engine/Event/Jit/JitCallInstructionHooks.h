#pragma once
// The machine code of the call, entry, delegate, array and table
// instructions, reached from the instruction hooks' dispatch by opcode.

#include <cstdint>

namespace vl::event
{
	class JitGenerator;
	class OpcodeInstruction;
}

namespace vl::event::impl
{
	// False for an instruction of another family (nothing is written then).
	bool compileCallAndArrayInstruction(const OpcodeInstruction& instruction, std::uint8_t opcode, JitGenerator& generator);
}
