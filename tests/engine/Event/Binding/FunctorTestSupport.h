#pragma once
// Lays functor calls out into a code block the way compiled code holds them,
// and runs a laid-out call the way code runs it: its call function with the
// address of its data and an execution state.

#include "engine/Event/Binding/IFunctorEntry.h"
#include "engine/Event/Bytecode/BytecodeStorage.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/InstructionKinds.h"
#include "engine/Event/Jit/JitFunctorHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace vl::event::functor_test
{
	// One call in a laid-out block: opcode, data operand, call function.
	struct LaidOutCall
	{
		std::uint8_t opcode = 0;
		// The payload in the constant section (mode 0) or the inline words in the code.
		const char* data = nullptr;
		JitFunctorMember call = nullptr;

		void Run(const ExecutionState& state) const { call(data, state); }
	};

	// Lays the list out into `storage`; answers the size of its code.
	inline std::uint32_t layOutCode(const InstructionList& list, BytecodeStorage& storage)
	{
		BytecodePreprocessStream preprocess;
		BytecodeProcessStream sizing(preprocess);
		processInstructionList(list, sizing);
		BytecodeOutputStream output(preprocess, storage);
		BytecodeProcessStream writing(output);
		processInstructionList(list, writing);
		return preprocess.GetCodeSize();
	}

	// Lays the calls out into `storage`, one after another, and reads their operands back.
	inline std::vector<LaidOutCall> layOut(const InstructionList& list, BytecodeStorage& storage)
	{
		const std::uint32_t size = layOutCode(list, storage);
		std::vector<LaidOutCall> calls;
		const char* code = storage.GetData();
		const char* end = code + size;
		while (code < end)
		{
			LaidOutCall call;
			call.opcode = static_cast<std::uint8_t>(*code++);
			const std::uint32_t dataSize = call.opcode == 187 ? 16 : 8;
			if (call.opcode == 188)
				std::memcpy(&call.data, code, 8);
			else
				call.data = code;
			code += dataSize;
			std::memcpy(&call.call, code, 8);
			code += 8;
			calls.push_back(call);
		}
		return calls;
	}

	// Lays out a list of exactly one call and runs it.
	inline void runOnlyCall(const InstructionList& list, const ExecutionState& state)
	{
		BytecodeStorage storage;
		const std::vector<LaidOutCall> calls = layOut(list, storage);
		ASSERT_EQ(calls.size(), 1u);
		calls[0].Run(state);
	}

	inline InstructionList callList(std::vector<sys::Pointer<IFunctorEntry>> entries, const std::string& name)
	{
		InstructionList list;
		for (sys::Pointer<IFunctorEntry>& entry : entries)
			list.PushBack(impl::makeInstruction<CallFunctorInstruction>(std::move(entry), name));
		return list;
	}
}

namespace vl::event::functor_test
{
	// The block data of a list, with its label records.
	inline std::string serialize(const InstructionList& list)
	{
		std::ostringstream out;
		file::OutFileStream stream(out, false);
		BytecodeSerializeStream serial(stream, false);
		serializeInstructionList(serial, list);
		serial.Finish();
		return out.str();
	}

	inline InstructionList read(const std::string& bytes)
	{
		file::InFileStream stream(sys::StringView(bytes.data(), bytes.size()), false);
		BytecodeDeserializeStream serial(stream);
		return readInstructionList(serial);
	}
}
