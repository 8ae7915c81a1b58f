// The listing stream's line layout and numbering.

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/Label.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vl::event
{
	TEST(BytecodeFormatStream, LinesAlignOperandsAndNumberLabelsAtFirstUse)
	{
		Label later, first;
		BytecodeFormatStream listing;
		listing.WriteInstructionName("Jump");
		listing.WriteLabelData(first);
		listing.WriteData("%rbp-8");
		listing.WriteAppendix("[INIT]");
		listing.NextLine();
		// A name that fills the field is followed directly by its operand.
		listing.WriteInstructionName("BeginMultiplexDynamic");
		listing.WriteLabelData(later);
		listing.NextLine();
		listing.WriteInstructionName("Return");
		listing.NextLine();
		listing.WriteLabelHeader(first);
		EXPECT_EQ(listing.Format(), "\t\tJump                .L0, %rbp-8[INIT]\n"
									"\t\tBeginMultiplexDynamic.L1\n"
									"\t\tReturn\n"
									".L0:\n");
	}

	TEST(BytecodeFormatStream, ALabelNumberIsNeverReused)
	{
		std::vector<Label> labels(256);
		BytecodeFormatStream listing;
		for (std::size_t i = 0; i < 255; ++i)
			EXPECT_EQ(listing.GetLabelIndex(labels[i]), i);
		EXPECT_EQ(listing.GetLabelIndex(labels[7]), 7u);
		EXPECT_THROW(listing.GetLabelIndex(labels[255]), std::length_error);
	}
}
