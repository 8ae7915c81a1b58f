#include "engine/Core/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vl::core
{
	TEST(TimerTest, MeasuresElapsedSecondsFromTheStart)
	{
		Timer timer;
		const double atStart = timer.Duration();
		EXPECT_GE(atStart, 0.0);
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		// At least the time slept; the clock never runs backwards.
		EXPECT_GE(timer.Duration(), 0.020);

		const Timer copy = timer;
		timer.Reset();
		// The copy keeps the old start, the reset timer starts again.
		EXPECT_GE(copy.Duration(), 0.020);
		EXPECT_LT(timer.Duration(), copy.Duration());
	}
}
