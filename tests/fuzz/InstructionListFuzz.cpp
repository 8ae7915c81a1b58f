// The instruction-list reader on arbitrary bytes. The first byte picks the
// form (bit 0: debug stream); the rest is the block data. Reading may fail
// only with FileException. A list that was read is laid out into a block of
// code and constant data, written again, and that data must read back to the
// same bytes.

#include "tests/engine/Event/Bytecode/InstructionTestSupport.h"

#include "engine/Event/Bytecode/BytecodeStorage.h"
#include "sdk/File/FileException.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	using namespace vl;
	if (size < 1)
		return 0;
	test::registerInstructionTestTypes();
	static const test::TestSymbols symbols;
	const bool debug = (data[0] & 1) != 0;
	const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

	event::InstructionList list;
	try
	{
		list = test::readList(bytes, symbols, debug);
	}
	catch (const file::FileException&)
	{
		return 0;
	}

	event::BytecodePreprocessStream preprocess;
	event::BytecodeProcessStream sizing(preprocess);
	event::processInstructionList(list, sizing);
	event::BytecodeStorage storage;
	{
		event::BytecodeOutputStream output(preprocess, storage);
		event::BytecodeProcessStream writing(output);
		event::processInstructionList(list, writing);
		if (output.GetCurrentAddress() != storage.GetData() + preprocess.GetCodeSize())
			__builtin_trap();
	}

	const std::string first = test::serializeList(list, symbols, debug);
	const event::InstructionList again = test::readList(first, symbols, debug);
	if (test::serializeList(again, symbols, debug) != first)
		__builtin_trap();
	return 0;
}
