// Entry frames: serial form, custom and handler frames, listing header and
// stack-trace symbols.

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/InstructionKinds.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "sdk/File/FileStream.h"

#include <gtest/gtest.h>

#include <sstream>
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
		EXPECT_THROW(frame.Serialize(serialize, [](const BaseInstruction&) { throw std::runtime_error("disk full"); }), std::runtime_error);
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
}
