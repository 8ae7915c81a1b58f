#pragma once
// Wall-clock time stamps. Times are 64-bit counts of 100-ns ticks since
// 1970-01-01 00:00 UTC; texts show them in the machine's local time zone,
// formatted with strftime conversions ("%d.%m.%Y %H:%M:%S").

#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::sys
{
	inline constexpr std::int64_t TicksPerSecond = 10'000'000;

	// The current time in ticks.
	std::int64_t getSystemTime() noexcept;

	// The given time in local time with the given strftime format.
	std::u16string formatTime(std::int64_t ticks, WStringView format);
	std::string formatTime(std::int64_t ticks, StringView format);

	// Now, as "15.12.2026 22:57:21".
	std::u16string makeTimeStamp();
	// Now, as "15_12_2026-22_57_21", for file names.
	std::u16string makeFileTimeStamp();
	// Now (or the given time), as the log line stamp "[15.12.2026 22:57:21-042]".
	std::string makeLogTimeStamp();
	std::string makeLogTimeStamp(std::int64_t ticks);

	// Seconds as "minutes.seconds:milliseconds", each padded to two digits
	// (three for the milliseconds): 187.25 gives "03.07:250".
	std::u16string formatMinutes(float seconds);
	// Seconds as "hours.minutes:seconds": 3700 gives "01.01:40".
	std::u16string formatHours(float seconds);
}
