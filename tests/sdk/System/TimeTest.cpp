#include "sdk/System/Time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace vl::sys
{
	namespace
	{
		// 15.12.2026 22:57:21 UTC (the tests run with TZ=UTC) plus milliseconds.
		std::int64_t sampleTicks(std::int64_t milliseconds)
		{
			std::tm fields{};
			fields.tm_year = 2026 - 1900;
			fields.tm_mon = 11;
			fields.tm_mday = 15;
			fields.tm_hour = 22;
			fields.tm_min = 57;
			fields.tm_sec = 21;
			return static_cast<std::int64_t>(::timegm(&fields)) * TicksPerSecond + milliseconds * 10'000;
		}
	}

	TEST(TimeTest, FormatsTicksInLocalTime)
	{
		const std::int64_t ticks = sampleTicks(42);
		EXPECT_EQ(formatTime(ticks, WStringView(u"%d.%m.%Y %H:%M:%S")), u"15.12.2026 22:57:21");
		EXPECT_EQ(formatTime(ticks, WStringView(u"%d_%m_%Y-%H_%M_%S")), u"15_12_2026-22_57_21");
		EXPECT_EQ(formatTime(ticks, StringView("%Y")), "2026");
		EXPECT_EQ(formatTime(ticks, StringView("")), "");
	}

	TEST(TimeTest, LogStampPadsMillisecondsToThreeDigits)
	{
		EXPECT_EQ(makeLogTimeStamp(sampleTicks(42)), "[15.12.2026 22:57:21-042]");
		EXPECT_EQ(makeLogTimeStamp(sampleTicks(7)), "[15.12.2026 22:57:21-007]");
		EXPECT_EQ(makeLogTimeStamp(sampleTicks(250)), "[15.12.2026 22:57:21-250]");
		EXPECT_EQ(makeLogTimeStamp(sampleTicks(0)), "[15.12.2026 22:57:21-000]");
	}

	TEST(TimeTest, CurrentStampsUseTheCurrentTime)
	{
		const std::int64_t before = getSystemTime();
		const std::u16string stamp = makeFileTimeStamp();
		const std::int64_t after = getSystemTime();
		// The stamp is one of the seconds the call spanned.
		EXPECT_TRUE(stamp == formatTime(before, WStringView(u"%d_%m_%Y-%H_%M_%S")) || stamp == formatTime(after, WStringView(u"%d_%m_%Y-%H_%M_%S")));
		EXPECT_EQ(makeTimeStamp().size(), 19u);
	}

	TEST(TimeTest, ElapsedTimeDisplays)
	{
		struct Case
		{
			float seconds;
			const char16_t* minutes;
			const char16_t* hours;
		};
		const Case cases[] = {
			{187.25f, u"03.07:250", u"00.03:07"},
			{6000.0f, u"100.00:000", u"01.40:00"},
			{3700.0f, u"61.40:000", u"01.01:40"},
			{0.0f, u"00.00:000", u"00.00:00"},
			{360000.5f, u"6000.00:500", u"100.00:00"},
		};
		for (const Case& c : cases)
		{
			EXPECT_EQ(formatMinutes(c.seconds), c.minutes) << c.seconds;
			EXPECT_EQ(formatHours(c.seconds), c.hours) << c.seconds;
		}
	}
}
