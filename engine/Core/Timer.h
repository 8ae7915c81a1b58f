#pragma once
// A stopwatch over the monotonic clock: how many seconds have passed since it
// was made or last reset. Copies share the start, so a copy reports the same
// elapsed time as its source.

#include <cstdint>

namespace vl::core
{
	class Timer
	{
	public:
		Timer() noexcept;

		void Reset() noexcept;
		// Elapsed seconds.
		double Duration() const noexcept;

	private:
		// Nanoseconds of the monotonic clock.
		std::int64_t m_start;
	};
}
