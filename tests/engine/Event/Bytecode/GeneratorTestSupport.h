#pragma once
// Reading back what a generator wrote: the serial kind, opcode and notify
// flag of each instruction, and commands to stand as source nodes.

#include "InstructionTestSupport.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStorage.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Runtime/ExecutionState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace vl::test
{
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
	// Lays out the generator's one functor or native call and runs it: the
	// call's data (a reference to its constant, or one or two inline words),
	// then its function.
	inline void runLaidOutCall(event::BytecodeGenerator& generator, const event::ExecutionState& state)
	{
		using Call = void (*)(const void* data, const event::ExecutionState& state);
		event::BytecodePreprocessStream preprocess;
		event::BytecodeProcessStream sizing(preprocess);
		event::processInstructionList(generator.GetInstructions(), sizing);
		event::BytecodeStorage storage;
		event::BytecodeOutputStream output(preprocess, storage);
		event::BytecodeProcessStream writing(output);
		event::processInstructionList(generator.GetInstructions(), writing);
		const char* code = storage.GetData();
		const std::uint8_t opcode = static_cast<std::uint8_t>(code[0]);
		const std::size_t dataSize = opcode == 187 ? 16 : 8;
		ASSERT_EQ(preprocess.GetCodeSize(), 1 + dataSize + 8);
		Call call;
		std::memcpy(&call, code + 1 + dataSize, 8);
		const void* data = code + 1;
		if (opcode == 188)
			std::memcpy(&data, code + 1, 8);
		call(data, state);
	}
}
