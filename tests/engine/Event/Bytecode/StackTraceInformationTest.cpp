#include "engine/Event/Bytecode/StackTraceInformation.h"

#include <gtest/gtest.h>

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
		EXPECT_TRUE(table.FindLineUnchecked(traceTableAddress(0x5000))->sourceName.empty());
		EXPECT_EQ(table.FindLineUnchecked(traceTableAddress(0x1012))->sourceName, sys::WStringView(u"B"));
	}
}
