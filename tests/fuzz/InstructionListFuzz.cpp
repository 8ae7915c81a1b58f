// The instruction-list reader on arbitrary bytes. The first byte picks the
// form (bit 0: debug stream; the bits above, times 4: the bytes of locals of
// the frame made of the list); the rest is the block data. Reading may fail
// only with FileException. A list that was read is laid out into a block of
// code and constant data, written again, and that data must read back to the
// same bytes. The list then becomes an entry frame; the verifier may refuse
// it only with EntryFrameRefused, and a frame it accepts is laid out as a
// frame, with its stack-trace addresses and cleanup entries.

#include "tests/engine/Event/Bytecode/InstructionTestSupport.h"

#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/BytecodeStorage.h"
#include "engine/Event/Bytecode/EntryFrameVerifier.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"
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
	// Natives without a recorded stack effect are refused by the verifier.
	static const bool nativeEffect = event::SymbolRegistry::SetNativeCallStackEffect("InstrNative", 4, 4);
	(void)nativeEffect;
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
	{
		// The block's constants are destroyed through the list's entries: it goes before the list.
		event::BytecodeStorage storage;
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

	const event::IntermediateEntryFrame frame(u"Fuzz", std::move(list), std::uint32_t(data[0] >> 1) * 4, event::EntryFrameType(0), false,
											  event::EntryFrameCallType(3), false);
	try
	{
		event::verifyEntryFrame(frame);
	}
	catch (const event::EntryFrameRefused&)
	{
		return 0;
	}
	event::BytecodePreprocessStream framePreprocess;
	frame.Preprocess(framePreprocess);
	event::BytecodeStorage frameStorage;
	event::BytecodeOutputStream frameOutput(framePreprocess, frameStorage);
	event::BytecodeLinkStream link;
	event::CleanupHandlerInformation exceptions, interrupts;
	event::CleanupHandlerGeneratorFull cleanup(exceptions, interrupts, link);
	const auto noFrame = [](const event::BaseInstruction&, bool) -> const event::IntermediateEntryFrame* { return nullptr; };
	event::CleanupHandlerInstanceGeneratorFull recorders(cleanup, noFrame);
	event::StackTraceAddressMapping addresses;
	frame.Generate(frameOutput, addresses, recorders);
	if (frameOutput.GetCurrentAddress() != frameStorage.GetData() + framePreprocess.GetCodeSize())
		__builtin_trap();
	// Every label of an accepted frame has its place in the frame's code.
	for (const auto& instruction : frame.GetInstructions())
		if (const auto* place = dynamic_cast<const event::PlaceLabelInstruction*>(instruction.Get()))
			if (framePreprocess.GetLabelOffset(place->GetLabel()) > framePreprocess.GetCodeSize())
				__builtin_trap();
	return 0;
}
