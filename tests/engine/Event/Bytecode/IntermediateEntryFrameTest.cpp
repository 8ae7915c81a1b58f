// Entry frames: serial form, custom and handler frames, listing header and
// stack-trace symbols.

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/BytecodeStorage.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/InstructionKinds.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "sdk/File/FileStream.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>
#include <stdexcept>

namespace vl::event
{
	namespace
	{
		InstructionList entryFrameCode(std::uint32_t firstUID)
		{
			InstructionList code;
			code.PushBack(impl::makeInstruction<PushIntConstInstruction>(5));
			code.PushBack(impl::makeInstruction<InvokeDelegateInstruction>());
			InstructionSourceList sources;
			sources.PushBack(InstructionCommandSourceMapping{u"Add", firstUID, 0});
			code[0]->SetSource(std::move(sources));
			return code;
		}

		IntermediateEntryFrame roundTripFrame(const IntermediateEntryFrame& frame, bool debug)
		{
			std::ostringstream out;
			file::OutFileStream stream(out, debug);
			BytecodeSerializeStream serialize(stream, false);
			std::uint32_t written = 0;
			frame.Serialize(serialize, [&](const BaseInstruction&) { ++written; });
			EXPECT_EQ(written, frame.GetInstructions().Size());
			serialize.Finish();
			const std::string bytes = out.str();
			file::InFileStream in(sys::StringView(bytes.data(), bytes.size()), debug);
			BytecodeDeserializeStream deserialize(in);
			return IntermediateEntryFrame(deserialize);
		}
	}

	TEST(IntermediateEntryFrame, SerialFormKeepsEveryField)
	{
		struct Case
		{
			std::uint8_t type, callType;
			bool isStatic, canYield, marked;
		};
		const Case cases[] = {{0, 1, false, true, false}, {1, 2, true, false, true}, {3, 3, false, false, false}, {2, 0, true, true, true}};
		for (const bool debug : {false, true})
			for (const Case& c : cases)
			{
				IntermediateEntryFrame frame(u"Game.Player::Update", entryFrameCode(9), 24, EntryFrameType(c.type), c.isStatic,
											 EntryFrameCallType(c.callType), c.canYield);
				if (c.marked)
					frame.MarkUsedInYieldingContext();
				const IntermediateEntryFrame read = roundTripFrame(frame, debug);
				EXPECT_EQ(read.GetName(), frame.GetName());
				EXPECT_EQ(read.GetLocalVariableSize(), 24u);
				EXPECT_EQ(read.GetType(), frame.GetType());
				EXPECT_EQ(read.GetCallType(), frame.GetCallType());
				EXPECT_EQ(read.IsStatic(), c.isStatic);
				EXPECT_EQ(read.CanYield(), c.canYield);
				EXPECT_EQ(read.IsUsedInYieldingContext(), c.canYield || c.marked);
				EXPECT_EQ(read.GetOptimizerStats(), nullptr);
				ASSERT_EQ(read.GetInstructions().Size(), 2u);
				EXPECT_EQ(static_cast<const OpcodeInstruction&>(*read.GetInstructions()[1]).GetOpCode(), toOpCode(198));
			}
	}

	TEST(IntermediateEntryFrame, CustomFramesAndHandlerDummies)
	{
		const IntermediateEntryFrame custom = IntermediateEntryFrame::MakeCustom(u"Snippet", true, entryFrameCode(1));
		EXPECT_EQ(custom.GetType(), EntryFrameType::Custom);
		EXPECT_EQ(custom.GetCallType(), EntryFrameCallType::None);
		EXPECT_EQ(custom.GetLocalVariableSize(), 0u);
		EXPECT_FALSE(custom.CanYield());
		EXPECT_TRUE(custom.IsValid());
		const IntermediateEntryFrame customRead = roundTripFrame(custom, true);
		EXPECT_EQ(customRead.GetType(), EntryFrameType::Custom);
		EXPECT_TRUE(customRead.IsStatic());

		const std::pair<std::uint8_t, std::uint8_t> opcodes[] = {{1, 224}, {2, 222}, {3, 225}, {0, 225}};
		for (const auto& [callType, opcode] : opcodes)
		{
			const IntermediateEntryFrame frame(u"Frame", entryFrameCode(1), 16, EntryFrameType(1), true, EntryFrameCallType(callType), true);
			const IntermediateEntryFrame dummy = IntermediateEntryFrame::MakeHandlerDummy(frame);
			EXPECT_EQ(dummy.GetName(), sys::WStringView(u"Frame"));
			EXPECT_EQ(dummy.GetLocalVariableSize(), 0u);
			EXPECT_FALSE(dummy.CanYield());
			EXPECT_TRUE(dummy.IsStatic());
			ASSERT_EQ(dummy.GetInstructions().Size(), 1u);
			EXPECT_EQ(static_cast<const OpcodeInstruction&>(*dummy.GetInstructions()[0]).GetOpCode(), toOpCode(opcode)) << int(callType);
		}

		const IntermediateEntryFrame empty(u"Empty", {}, 0, EntryFrameType(0), false, EntryFrameCallType(1), false);
		EXPECT_FALSE(empty.IsValid());
	}

	TEST(IntermediateEntryFrame, SerialisationFailureIsPassedOn)
	{
		const IntermediateEntryFrame frame(u"Broken", entryFrameCode(1), 0, EntryFrameType(0), false, EntryFrameCallType(1), false);
		std::ostringstream out;
		file::OutFileStream stream(out, false);
		BytecodeSerializeStream serialize(stream, false);
		vl::test::LogCapture serialLog;
		EXPECT_THROW(frame.Serialize(serialize, [](const BaseInstruction&) { throw std::runtime_error("disk full"); }), std::runtime_error);
		ASSERT_EQ(serialLog.Entries().size(), 1u);
		EXPECT_EQ(serialLog.Entries()[0].type, sys::LogType::Error);
		EXPECT_EQ(serialLog.Entries()[0].message, "Error while serializing entry-frame 'Broken'.");
	}

	TEST(IntermediateEntryFrame, ListingHeaderAndSymbols)
	{
		const IntermediateEntryFrame frame(u"Game.Player::Update", entryFrameCode(7), 12, EntryFrameType(1), false, EntryFrameCallType(0), true);
		BytecodeFormatStream listing;
		frame.Format(listing);
		EXPECT_EQ(listing.Format(), "Game.Player::Update:\n\tLocalVariableSize: 12\n\tBytecode [YIELDING]:\n"
									"\t\tPushIntConst        5\n"
									"\t\tInvokeDelegate\n");

		StackTraceInformation table;
		StackTraceAddressMapping addresses;
		const char code[16] = {};
		addresses.AddAddress(frame.GetInstructions()[0].Get(), code);
		StackTraceBlockRecorder block(table, u"Game", code, code + 16);
		StackTraceInstanceRecorder instance(block, 5);
		frame.ProduceSymbols(instance, addresses);
		ASSERT_EQ(table.GetEntries().Size(), 1u);
		EXPECT_EQ(table.FindLine(code + 1)->frameName, sys::WStringView(u"Game.Player::Update"));
		EXPECT_EQ(table.FindLine(code + 1)->sourceUID, 7u);

		// An instruction code generation did not place is an error.
		StackTraceAddressMapping none;
		EXPECT_THROW(frame.ProduceSymbols(instance, none), std::out_of_range);
	}

	TEST(IntermediateEntryFrame, GenerateRecordsSourcesExceptionAndInterruptEntries)
	{
		// NoOp (mapped, resume at start) 1 byte; CallVirtual (can throw) 2
		// bytes; NoOp (resume behind) 1 byte; CallVirtual (can throw, resume
		// behind) 2 bytes.
		InstructionList code;
		code.PushBack(impl::makeInstruction<NoOpInstruction>());
		code.PushBack(impl::makeInstruction<CallVirtualInstruction>(std::uint8_t(3)));
		code.PushBack(impl::makeInstruction<NoOpInstruction>());
		code.PushBack(impl::makeInstruction<CallVirtualInstruction>(std::uint8_t(4)));
		InstructionSourceList sources;
		sources.PushBack(InstructionCommandSourceMapping{u"Wait", 3, 0});
		code[0]->SetSource(std::move(sources));
		code[0]->MarkAsYield(true);
		code[2]->MarkAsYield(false);
		code[3]->MarkAsYield(false);
		const IntermediateEntryFrame frame(u"Run", std::move(code), 0, EntryFrameType(0), true, EntryFrameCallType(1), true);
		const IntermediateEntryFrame handler(u"Handler");
		const auto instructions = frame.GetInstructions();

		BytecodePreprocessStream preprocess;
		frame.Preprocess(preprocess);
		EXPECT_EQ(preprocess.GetCodeSize(), 8u + 6u);
		EXPECT_EQ(preprocess.GetFrameOffset(frame), 8u);

		BytecodeStorage storage;
		BytecodeOutputStream output(preprocess, storage);
		BytecodeLinkStream link;
		const char handlerCode[4] = {};
		link.AddAddress(&handler, handlerCode);
		CleanupHandlerInformation exceptions, interrupts;
		CleanupHandlerGeneratorFull full(exceptions, interrupts, link);
		std::vector<std::pair<const BaseInstruction*, bool>> lookups;
		const auto lookup = [&](const BaseInstruction& instruction, bool exception) -> const IntermediateEntryFrame*
		{
			lookups.emplace_back(&instruction, exception);
			return &instruction == instructions[1].Get() ? &handler : nullptr;
		};
		CleanupHandlerInstanceGeneratorFull cleanup(full, lookup);
		StackTraceAddressMapping addresses;
		frame.Generate(output, addresses, cleanup);

		const char* block = storage.GetData();
		EXPECT_EQ(output.GetCurrentAddress(), block + 14);
		EXPECT_EQ(static_cast<std::uint8_t>(block[8]), 207);
		EXPECT_EQ(static_cast<std::uint8_t>(block[9]), 193);
		EXPECT_EQ(static_cast<std::uint8_t>(block[10]), 3);
		EXPECT_EQ(addresses.GetAddress(instructions[0].Get()), block + 8);
		EXPECT_THROW(addresses.GetAddress(instructions[1].Get()), std::out_of_range);

		// Exception entries behind each call; the first call's cleanup is
		// the handler frame's code, the other's the static default stub.
		ASSERT_EQ(exceptions.GetEntries().Size(), 2u);
		EXPECT_EQ(exceptions.GetEntries()[0].address, block + 11);
		EXPECT_EQ(exceptions.GetEntries()[0].handler, handlerCode);
		EXPECT_EQ(exceptions.GetEntries()[1].address, block + 14);
		EXPECT_EQ(exceptions.GetEntries()[1].handler, impl::getDefaultCleanupHandler(true, true));
		// Interrupt entries: at the start of mark 1, behind marks 2.
		ASSERT_EQ(interrupts.GetEntries().Size(), 3u);
		EXPECT_EQ(interrupts.GetEntries()[0].address, block + 8);
		EXPECT_EQ(interrupts.GetEntries()[1].address, block + 12);
		EXPECT_EQ(interrupts.GetEntries()[2].address, block + 14);
		EXPECT_EQ(interrupts.GetEntries()[2].handler, impl::getDefaultCleanupHandler(false, true));
		EXPECT_EQ(lookups.size(), 5u);
		EXPECT_EQ(full.GetExceptionPart().pFirstAddress, block + 11);
		EXPECT_EQ(full.GetInterruptPart().pLastAddress, block + 14);
	}
}
