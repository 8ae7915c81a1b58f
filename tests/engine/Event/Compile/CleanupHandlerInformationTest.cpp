// The cleanup handler tables: runs of entries recorded per block, their
// order, their removal on reset, lookups and the default stubs.

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace vl::event
{
	namespace
	{
		alignas(16) const char cleanupTestCode[0x400] = {};
		const void* cleanupAt(std::size_t offset) { return cleanupTestCode + offset; }

		using CleanupPairs = std::vector<std::pair<const void*, const void*>>;
		CleanupPairs cleanupPairs(const CleanupHandlerInformation& table)
		{
			CleanupPairs pairs;
			for (const CleanupHandlerInformation::Entry& entry : table.GetEntries())
				pairs.emplace_back(entry.address, entry.handler);
			return pairs;
		}

		// Instructions whose cleanup is the frame's: the first two instructions
		// of the generator belong to the frame with code, the others to none.
		struct CleanupTestInstance
		{
			CleanupTestInstance()
			{
				for (int i = 0; i < 4; ++i)
					generator.WriteNoOp();
				link.AddAddress(&withCode, cleanupAt(0x3F0));
			}
			const BaseInstruction& Instruction(int i) const { return *generator.GetInstructions()[i]; }
			const IntermediateEntryFrame* FrameOf(const BaseInstruction& instruction, bool exception)
			{
				lookups.push_back(exception);
				if (&instruction == &Instruction(0) || &instruction == &Instruction(1))
					return &withCode;
				return &instruction == &Instruction(2) ? &withoutCode : nullptr;
			}

			BytecodeGenerator generator;
			IntermediateEntryFrame withCode{u"WithCode"};
			IntermediateEntryFrame withoutCode{u"WithoutCode"};
			BytecodeLinkStream link;
			std::vector<bool> lookups;
		};

		TEST(CleanupHandlerInformation, BlocksKeepTheirRunsAndResetRemovesThem)
		{
			CleanupTestInstance instance;
			CleanupHandlerInformation exceptions;
			CleanupHandlerInformation interrupts;
			const auto lookup = [&](const BaseInstruction& instruction, bool exception) { return instance.FrameOf(instruction, exception); };
			const BaseInstruction& code = instance.Instruction(0);
			const void* handler = cleanupAt(0x3F0);

			// Block A at 0x100..0x120, then block B at 0x200..0x210.
			CleanupHandlerGeneratorFull blockA(exceptions, interrupts, instance.link);
			CleanupHandlerInstanceGeneratorFull recordersA(blockA, lookup);
			for (std::size_t offset : {0x100, 0x110, 0x120})
				Record(recordersA.GetExceptionRecorder(), code, cleanupAt(offset), 0);
			CleanupHandlerGeneratorFull blockB(exceptions, interrupts, instance.link);
			CleanupHandlerInstanceGeneratorFull recordersB(blockB, lookup);
			for (std::size_t offset : {0x200, 0x210})
				Record(recordersB.GetExceptionRecorder(), code, cleanupAt(offset), 0);
			EXPECT_EQ(cleanupPairs(exceptions), (CleanupPairs{{cleanupAt(0x100), handler},
															   {cleanupAt(0x110), handler},
															   {cleanupAt(0x120), handler},
															   {cleanupAt(0x200), handler},
															   {cleanupAt(0x210), handler}}));
			EXPECT_TRUE(interrupts.GetEntries().IsEmpty());
			EXPECT_EQ(blockA.GetExceptionPart().pFirstAddress, cleanupAt(0x100));
			EXPECT_EQ(blockA.GetExceptionPart().pLastAddress, cleanupAt(0x120));

			// Block C below both: its run goes first, in its own order.
			CleanupHandlerGeneratorFull blockC(exceptions, interrupts, instance.link);
			CleanupHandlerInstanceGeneratorFull recordersC(blockC, lookup);
			Record(recordersC.GetExceptionRecorder(), code, cleanupAt(0x40), 0);
			Record(recordersC.GetExceptionRecorder(), code, cleanupAt(0x50), 0);
			ASSERT_EQ(exceptions.GetEntries().Size(), 7u);
			EXPECT_EQ(exceptions.GetEntries()[0].address, cleanupAt(0x40));
			EXPECT_EQ(exceptions.GetEntries()[1].address, cleanupAt(0x50));
			EXPECT_EQ(exceptions.GetEntries()[2].address, cleanupAt(0x100));

			// Lookups: the last entry at or below the address.
			EXPECT_EQ(exceptions.FindHandler(cleanupAt(0x118)), handler);
			EXPECT_EQ(exceptions.FindEntry(cleanupAt(0x118))->address, cleanupAt(0x110));
			EXPECT_EQ(exceptions.FindEntry(cleanupAt(0x200))->address, cleanupAt(0x200));
			EXPECT_EQ(exceptions.FindHandler(cleanupAt(0x10)), nullptr);
			EXPECT_EQ(exceptions.FindIndex(cleanupAt(0x110)), 4u);

			// Resetting block A removes exactly its run.
			exceptions.RemoveRange(blockA.GetExceptionPart().pFirstAddress, blockA.GetExceptionPart().pLastAddress);
			EXPECT_EQ(cleanupPairs(exceptions), (CleanupPairs{{cleanupAt(0x40), handler},
															   {cleanupAt(0x50), handler},
															   {cleanupAt(0x200), handler},
															   {cleanupAt(0x210), handler}}));
			// A block that recorded nothing removes nothing.
			exceptions.RemoveRange(blockA.GetInterruptPart().pFirstAddress, blockA.GetInterruptPart().pLastAddress);
			EXPECT_EQ(exceptions.GetEntries().Size(), 4u);
			EXPECT_EQ(instance.lookups, std::vector<bool>(7, true));
		}

		TEST(CleanupHandlerInformation, FramesWithoutCodeGetTheDefaultStubs)
		{
			CleanupTestInstance instance;
			CleanupHandlerInformation exceptions;
			CleanupHandlerInformation interrupts;
			const auto lookup = [&](const BaseInstruction& instruction, bool exception) { return instance.FrameOf(instruction, exception); };
			CleanupHandlerGeneratorFull block(exceptions, interrupts, instance.link);
			CleanupHandlerInstanceGeneratorFull recorders(block, lookup);
			// A frame without a target address, and no frame at all.
			Record(recorders.GetExceptionRecorder(), instance.Instruction(2), cleanupAt(0x10), 0);
			Record(recorders.GetExceptionRecorder(), instance.Instruction(3), cleanupAt(0x20), 5);
			Record(recorders.GetInterruptRecorder(), instance.Instruction(2), cleanupAt(0x10), 0);
			Record(recorders.GetInterruptRecorder(), instance.Instruction(3), cleanupAt(0x20), 1);
			Record(recorders.GetInterruptRecorder(), instance.Instruction(1), cleanupAt(0x30), 1);
			EXPECT_EQ(instance.lookups, (std::vector<bool>{true, true, false, false, false}));

			const auto stub = [](const void* handler)
			{
				std::vector<unsigned char> bytes(4);
				std::memcpy(bytes.data(), handler, 4);
				return bytes;
			};
			ASSERT_EQ(exceptions.GetEntries().Size(), 2u);
			ASSERT_EQ(interrupts.GetEntries().Size(), 3u);
			EXPECT_EQ(stub(exceptions.GetEntries()[0].handler), (std::vector<unsigned char>{222, 0, 0, 0}));
			EXPECT_EQ(stub(exceptions.GetEntries()[1].handler), (std::vector<unsigned char>{222, 1, 0, 0}));
			EXPECT_EQ(stub(interrupts.GetEntries()[0].handler), (std::vector<unsigned char>{225, 0, 0, 0}));
			EXPECT_EQ(stub(interrupts.GetEntries()[1].handler), (std::vector<unsigned char>{225, 1, 0, 0}));
			EXPECT_EQ(interrupts.GetEntries()[2].handler, cleanupAt(0x3F0));
			// The stubs are shared read-only data, one per kind and operand.
			EXPECT_EQ(exceptions.GetEntries()[0].handler, impl::getDefaultCleanupHandler(true, false));
			EXPECT_EQ(interrupts.GetEntries()[1].handler, impl::getDefaultCleanupHandler(false, true));
		}

		TEST(CleanupHandlerInformation, EqualAddressesKeepInsertionOrderAndGapsOpen)
		{
			CleanupHandlerInformation table;
			std::uint32_t index = 0;
			table.InsertAt(index, cleanupAt(0x10), cleanupAt(1));
			index = table.FindIndex(cleanupAt(0x10));
			table.InsertAt(index, cleanupAt(0x10), cleanupAt(2));
			EXPECT_EQ(index, 2u);
			EXPECT_EQ(table.FindHandler(cleanupAt(0x10)), cleanupAt(2));

			CleanupHandlerInformation::Entry* gap = table.InsertEntries(1, 2);
			EXPECT_EQ(gap, table.GetEntries().Data() + 1);
			EXPECT_EQ(table.GetEntries().Size(), 4u);
			EXPECT_EQ(gap[0].address, nullptr);
			const CleanupHandlerInformation::Entry* begin = table.GetEntries().begin();
			EXPECT_EQ(table.RemoveEntries(begin + 1, begin + 3), table.GetEntries().Data() + 1);
			EXPECT_EQ(cleanupPairs(table), (CleanupPairs{{cleanupAt(0x10), cleanupAt(1)}, {cleanupAt(0x10), cleanupAt(2)}}));
		}
	}
}
