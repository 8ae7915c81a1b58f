#include "engine/Event/Bytecode/StackTraceInformation.h"

#include "engine/Event/Bytecode/BaseInstruction.h"
#include "engine/System/StackTrace.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <cstdint>

namespace vl::event
{
	namespace
	{
		const void* traceTableAddress(std::uintptr_t value) { return reinterpret_cast<const void*>(value); }

		StackTraceLine traceTableLine(const char16_t* source)
		{
			StackTraceLine line;
			line.sourceName = source;
			return line;
		}
	}

	TEST(StackTraceInformationTest, ReturnAddressesResolveToTheInstructionBeforeThem)
	{
		StackTraceInformation table;
		EXPECT_EQ(table.FindLine(traceTableAddress(0x1000)), nullptr);

		std::int32_t index = 0;
		table.InsertAt(index, traceTableAddress(0x1000), traceTableLine(u"A"));
		table.InsertAt(index, traceTableAddress(0x1010), traceTableLine(u"B"));
		EXPECT_EQ(index, 2);
		table.AddBlankLine(traceTableAddress(0x1020));
		// A block linked below the first one goes in front as one run.
		std::int32_t lower = 0;
		table.InsertAt(lower, traceTableAddress(0x0800), traceTableLine(u"C"));

		const struct
		{
			std::uintptr_t address;
			const char16_t* source; // null: no line
		} cases[] = {
			{0x0800, nullptr}, {0x0801, u"C"}, {0x1000, u"C"}, {0x1001, u"A"}, {0x1010, u"A"},
			{0x1011, u"B"},	   {0x1020, u"B"}, {0x1021, u""},  {0x1022, nullptr},
		};
		for (const auto& entry : cases)
		{
			const StackTraceLine* line = table.FindLine(traceTableAddress(entry.address));
			if (!entry.source)
				EXPECT_EQ(line, nullptr) << entry.address;
			else
			{
				ASSERT_NE(line, nullptr) << entry.address;
				EXPECT_EQ(line->sourceName, sys::WStringView(entry.source)) << entry.address;
			}
		}
		EXPECT_TRUE(table.FindLineUnchecked(traceTableAddress(0x5000))->sourceName.IsEmpty());
		EXPECT_EQ(table.FindLineUnchecked(traceTableAddress(0x1012))->sourceName, sys::WStringView(u"B"));
	}

	TEST(StackTraceInformationTest, BelowTheFirstEntryThereIsNoLine)
	{
		StackTraceInformation table;
		EXPECT_EQ(table.FindLineUnchecked(traceTableAddress(0x10)), nullptr);
		std::int32_t index = 0;
		table.InsertAt(index, traceTableAddress(0x1000), traceTableLine(u"A"));
		EXPECT_EQ(table.FindLineUnchecked(traceTableAddress(0x1000)), nullptr);
		EXPECT_EQ(table.FindLineUnchecked(traceTableAddress(0x1001))->sourceName, sys::WStringView(u"A"));
	}

	TEST(StackTraceInformationTest, RecordersInsertOneLinePerNodeRunAndBlocksAsWholes)
	{
		const InstructionCommandSourceMapping first{u"First", 1, 0}, second{u"Second", 2, 0};
		StackTraceInformation table;
		StackTraceAddressMapping addresses;
		{
			// Block A at 0x2000..0x2100.
			StackTraceBlockRecorder block(table, u"BlockA", traceTableAddress(0x2000), traceTableAddress(0x2100));
			StackTraceInstanceRecorder instance(block, 77);
			StackTraceFrameRecorder frame(instance, u"Game.Player::Update", 1, 0, 0);
			frame.Record(traceTableAddress(0x2000), first);
			frame.Record(traceTableAddress(0x2008), first);
			frame.Record(traceTableAddress(0x2010), second);
			frame.Record(traceTableAddress(0x2018), first);
			// A second frame starting with the same node still makes its line.
			StackTraceFrameRecorder other(instance, u"Game.Player::Draw", 1, 0, 0);
			other.Record(traceTableAddress(0x2080), first);
			table.AddBlankLine(traceTableAddress(0x2100));
		}
		ASSERT_EQ(table.GetEntries().Size(), 5u);
		{
			// Block B below A: its lines go in front, in recording order.
			StackTraceBlockRecorder block(table, u"BlockB", traceTableAddress(0x1000), traceTableAddress(0x1100));
			StackTraceInstanceRecorder instance(block, StackTraceInstanceRecorder::BlockFrames);
			StackTraceFrameRecorder frame(instance, u"Game", 0, 1, 0);
			frame.Record(traceTableAddress(0x1000), first);
			frame.Record(traceTableAddress(0x1040), second);
		}
		StackTraceBlockRecorder empty(table, u"Empty", traceTableAddress(0x3000), traceTableAddress(0x3000));
		EXPECT_EQ(empty.GetNextIndex(), -1);

		const char16_t* const sources[] = {u"First", u"Second", u"First", u"Second", u"First", u"First", u""};
		ASSERT_EQ(table.GetEntries().Size(), 7u);
		for (std::uint32_t i = 0; i < 7; ++i)
			EXPECT_EQ(table.GetEntries()[i].line.sourceName, sys::WStringView(sources[i])) << i;
		const StackTraceLine* line = table.FindLine(traceTableAddress(0x2011));
		ASSERT_NE(line, nullptr);
		EXPECT_EQ(line->blockName, sys::WStringView(u"BlockA"));
		EXPECT_EQ(line->assetUID, 77u);
		EXPECT_EQ(line->frameType, 1u);
		EXPECT_EQ(table.FindLine(traceTableAddress(0x1001))->assetUID, ~std::uint64_t(0));
		EXPECT_EQ(table.FindLine(traceTableAddress(0x1001))->isStatic, 1u);

		// The resolver names recorded code, and nothing for a blank line or outside.
		sys::StackEntry entry;
		resolveStackTraceEntry(&table, 0x2011, entry);
		EXPECT_EQ(entry.description, "Game.Player::Update Second(2) [JIT]");
		const std::uint64_t unnamed[] = {0x2101, 0x2200, 0x0100};
		for (const std::uint64_t address : unnamed)
		{
			sys::StackEntry nothing;
			resolveStackTraceEntry(&table, address, nothing);
			EXPECT_TRUE(nothing.description.empty()) << address;
		}

		// Resetting block A takes its lines and keeps the blank line at its end.
		table.RemoveRange(traceTableAddress(0x2000), traceTableAddress(0x2100));
		ASSERT_EQ(table.GetEntries().Size(), 3u);
		EXPECT_EQ(table.GetEntries()[2].key, 0x2101u);
		EXPECT_TRUE(table.GetEntries()[2].line.sourceName.IsEmpty());
		table.RemoveRange(traceTableAddress(0x1000), traceTableAddress(0x1000));
		EXPECT_EQ(table.GetEntries().Size(), 3u);
	}

	TEST(StackTraceInformationTest, AddressMappingKeepsTheFirstAddress)
	{
		StackTraceAddressMapping mapping;
		const int instruction = 0, unknown = 0;
		const char code[4] = {};
		mapping.Reserve(4);
		mapping.AddAddress(&instruction, code + 1);
		mapping.AddAddress(&instruction, code + 2);
		EXPECT_EQ(mapping.GetAddress(&instruction), code + 1);
		EXPECT_THROW(mapping.GetAddress(&unknown), std::out_of_range);
		mapping.AddEndAddress(code + 3);
		ASSERT_EQ(mapping.GetEndAddresses().Size(), 1u);
		EXPECT_EQ(mapping.GetEndAddresses()[0], code + 3);
	}
}
