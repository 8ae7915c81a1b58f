// A static section's record as the runtime storage makes it for a new block.

#include "engine/Event/Runtime/StaticSectionData.h"

#include <gtest/gtest.h>

namespace vl::event
{
	TEST(StaticSectionData, ANewSectionHasNoSlotAndNothingInIt)
	{
		const StaticSectionData section(u"Game");
		EXPECT_EQ(section.GetID().GetIndex(), 0xFFFFFFFFu);
		EXPECT_EQ(section.GetID().GetName(), sys::WStringView(u"Game"));
		EXPECT_FALSE(section.IsNeeded());
		EXPECT_TRUE(section.GetStaticTriggers().IsEmpty());
		EXPECT_TRUE(section.GetSerializableVariables().empty());
	}
}
