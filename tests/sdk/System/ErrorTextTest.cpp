#include "sdk/System/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vl::sys
{
	TEST(ErrorTextTest, KnownNumbersGiveTheSystemText)
	{
		EXPECT_EQ(getErrnoText(ENOENT), "No such file or directory");
		EXPECT_EQ(getErrorText(EACCES), u"Permission denied");
		EXPECT_EQ(formatSystemMessage(ENOENT), u"No such file or directory");
	}

	TEST(ErrorTextTest, UnknownNumbersFallBackToTheNumber)
	{
		EXPECT_EQ(getErrnoText(98765), "98765");
		EXPECT_EQ(getErrorText(-4), u"-4");
	}

	TEST(ErrorTextTest, LastErrorTextFollowsErrno)
	{
		errno = 0;
		EXPECT_EQ(getLastErrorText(), u"");
		errno = ENOTDIR;
		EXPECT_EQ(getLastErrorText(), u"Not a directory");
	}
}
