#include "sdk/System/Time.h"

#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace vl::sys
{
	namespace
	{
		std::tm toLocalTime(std::int64_t ticks) noexcept
		{
			// Whole seconds, rounded down so that times before 1970 stay in
			// their own second.
			std::int64_t seconds = ticks / TicksPerSecond;
			if (ticks % TicksPerSecond < 0)
				--seconds;
			const std::time_t time = static_cast<std::time_t>(seconds);
			std::tm local{};
			::localtime_r(&time, &local);
			return local;
		}

		std::string formatLocal(std::int64_t ticks, const std::string& format)
		{
			if (format.empty())
				return {};
			const std::tm local = toLocalTime(ticks);
			// strftime gives 0 both for "too small" and for an empty result;
			// the buffer grows until the result cannot be the former.
			std::string result(64 + format.size() * 4, '\0');
			while (true)
			{
				const std::size_t length = std::strftime(result.data(), result.size(), format.c_str(), &local);
				if (length > 0 || result.size() > 4096 + format.size() * 64)
				{
					result.resize(length);
					return result;
				}
				result.resize(result.size() * 2);
			}
		}

		// A number with at least `digits` digits, padded with leading zeros.
		void appendPadded(std::u16string& target, std::uint64_t value, std::size_t digits)
		{
			const std::size_t start = target.size();
			formatAppend(target, u"{}", value);
			const std::size_t written = target.size() - start;
			if (written < digits)
				target.insert(start, digits - written, u'0');
		}

		std::u16string joinClock(std::uint64_t first, std::uint64_t second, std::uint64_t third, std::size_t thirdDigits)
		{
			std::u16string result;
			appendPadded(result, first, 2);
			result += u'.';
			appendPadded(result, second, 2);
			result += u':';
			appendPadded(result, third, thirdDigits);
			return result;
		}

		std::uint64_t wholePart(float value) noexcept
		{
			const float whole = std::floor(value);
			return whole > 0.0f ? static_cast<std::uint64_t>(whole) : 0u;
		}
	}

	std::int64_t getSystemTime() noexcept
	{
		using namespace std::chrono;
		return duration_cast<duration<std::int64_t, std::ratio<1, TicksPerSecond>>>(system_clock::now().time_since_epoch()).count();
	}

	std::u16string formatTime(std::int64_t ticks, WStringView format)
	{
		return fromUtf8(formatLocal(ticks, toUtf8(format)));
	}

	std::string formatTime(std::int64_t ticks, StringView format)
	{
		return formatLocal(ticks, format.ToString());
	}

	std::u16string makeTimeStamp()
	{
		return formatTime(getSystemTime(), u"%d.%m.%Y %H:%M:%S");
	}

	std::u16string makeFileTimeStamp()
	{
		return formatTime(getSystemTime(), u"%d_%m_%Y-%H_%M_%S");
	}

	std::string makeLogTimeStamp()
	{
		return makeLogTimeStamp(getSystemTime());
	}

	std::string makeLogTimeStamp(std::int64_t ticks)
	{
		const std::int64_t milliseconds = (ticks / 10'000) % 1000;
		const char* padding = milliseconds < 10 ? "00" : milliseconds < 100 ? "0" : "";
		return format("[{}-{}{}]", formatTime(ticks, StringView("%d.%m.%Y %H:%M:%S")), padding, milliseconds);
	}

	std::u16string formatMinutes(float seconds)
	{
		const std::uint64_t minutes = wholePart(seconds / 60.0f);
		const std::uint64_t secondsInMinute = wholePart(std::fmod(seconds, 60.0f));
		const auto wholeSeconds = static_cast<std::uint32_t>(minutes * 60 + secondsInMinute);
		const std::uint64_t milliseconds = wholePart((seconds - static_cast<float>(wholeSeconds)) * 1000.0f);
		return joinClock(minutes, secondsInMinute, milliseconds, 3);
	}

	std::u16string formatHours(float seconds)
	{
		const std::uint64_t hours = wholePart(seconds / 3600.0f);
		const std::uint64_t minutes = wholePart(std::fmod(seconds / 60.0f, 60.0f));
		const std::uint64_t secondsInMinute = wholePart(std::fmod(seconds, 60.0f));
		return joinClock(hours, minutes, secondsInMinute, 2);
	}
}
