#pragma once
// The serial bytes of what a generator wrote: two write sequences give the
// same bytes exactly when they wrote the same instructions with the same operands.

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/InstructionKinds.h"
#include "sdk/File/FileStream.h"

#include <functional>
#include <sstream>
#include <string>

namespace vl::test
{
	inline std::string writtenCode(const event::BytecodeGenerator& generator)
	{
		std::ostringstream out;
		file::OutFileStream stream(out, false);
		event::BytecodeSerializeStream serialize(stream, false);
		event::serializeInstructionList(serialize, generator.GetInstructions());
		serialize.Finish();
		return out.str();
	}

	inline std::string writtenCode(const std::function<void(event::BytecodeGenerator&)>& write)
	{
		event::BytecodeGenerator generator;
		write(generator);
		return writtenCode(generator);
	}
}
