#pragma once
// Instruction families whose machine code lives in their own template files;
// each answers false for opcodes that are not its own.

#include <cstdint>

namespace vl::event
{
	class JitGenerator;
	class OpcodeInstruction;
}

namespace vl::event::impl
{
	// Strings, objects, structs, delegate values and yield operations.
	bool compileObjectInstruction(const OpcodeInstruction& instruction, std::uint8_t opcode, JitGenerator& generator);
	// Yield frames, yields, timers and parallel branches.
	bool compileYieldInstruction(const OpcodeInstruction& instruction, std::uint8_t opcode, JitGenerator& generator);
}
