#pragma once
// Reading back what a generator wrote: the serial kind, opcode and notify
// flag of each instruction, and commands to stand as source nodes.

#include "InstructionTestSupport.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace vl::test
{
	// Lines of the written code (an instruction list or a frame's view of
	// one) without their indentation and alignment.
	template <class Instructions = event::InstructionList>
	std::vector<std::string> compactCode(const Instructions& instructions, std::uint32_t from = 0)
	{
		event::BytecodeFormatStream listing;
		for (std::uint32_t index = from; index < instructions.Size(); ++index)
			instructions[index]->Format(listing);
		std::vector<std::string> lines;
		std::istringstream text(listing.Format());
		std::string line;
		while (std::getline(text, line))
		{
			std::string compact;
			std::istringstream words(line);
			std::string word;
			while (words >> word)
				compact += (compact.empty() ? "" : " ") + word;
			if (!compact.empty())
				lines.push_back(compact);
		}
		return lines;
	}

	struct WrittenInstruction
	{
		std::uint8_t kind = 0;
		// 255 for the label placement, which has no opcode.
		std::uint8_t opcode = 255;
		bool notify = false;
		std::uint8_t yieldMark = 0;

		friend bool operator==(const WrittenInstruction&, const WrittenInstruction&) = default;
		friend std::ostream& operator<<(std::ostream& out, const WrittenInstruction& written)
		{
			return out << "{kind " << int(written.kind) << ", opcode " << int(written.opcode) << ", notify " << written.notify << ", mark "
					   << int(written.yieldMark) << "}";
		}
	};

	inline WrittenInstruction describeInstruction(const event::BaseInstruction& instruction)
	{
		WrittenInstruction written;
		written.kind = instruction.GetSerialKind();
		if (const auto* opcode = dynamic_cast<const event::OpcodeInstruction*>(&instruction))
			written.opcode = event::fromOpCode(opcode->GetOpCode());
		written.notify = instruction.GetNotifyFlag();
		written.yieldMark = instruction.GetYieldMark();
		return written;
	}

	inline std::vector<WrittenInstruction> describeList(const event::InstructionList& list)
	{
		std::vector<WrittenInstruction> result;
		for (const sys::Pointer<event::BaseInstruction>& instruction : list)
			result.push_back(describeInstruction(*instruction));
		return result;
	}

	inline event::RuntimeCommand makeSourceCommand(std::u16string name, std::uint32_t uid, std::int32_t container = event::RuntimeCommand::NO_CONTAINER)
	{
		return event::RuntimeCommand(event::RuntimeCommand::Flags{}, std::move(name), uid, container);
	}
}
