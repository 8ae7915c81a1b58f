#include "engine/System/CharacterClass.h"

#include <gtest/gtest.h>

namespace vl::sys
{
	TEST(CharacterClassTest, ClassifiesInTheUsersLocale)
	{
		struct Case
		{
			char ch;
			bool graph, print, lower, upper;
		};
		const Case cases[] = {
			{'a', true, true, true, false},
			{'Z', true, true, false, true},
			{'7', true, true, false, false},
			{'!', true, true, false, false},
			{' ', false, true, false, false},
			{'\t', false, false, false, false},
			{'\n', false, false, false, false},
			{'\x7F', false, false, false, false},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(int(c.ch));
			EXPECT_EQ(isGraph(c.ch), c.graph);
			EXPECT_EQ(isPrint(c.ch), c.print);
			EXPECT_EQ(isLower(c.ch), c.lower);
			EXPECT_EQ(isUpper(c.ch), c.upper);
		}
	}
}
