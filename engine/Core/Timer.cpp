#include "engine/Core/Timer.h"

#include <chrono>

namespace vl::core
{
	namespace
	{
		std::int64_t nowNanoseconds() noexcept
		{
			using namespace std::chrono;
			return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
		}
	}

	Timer::Timer() noexcept : m_start(nowNanoseconds()) {}

	void Timer::Reset() noexcept
	{
		m_start = nowNanoseconds();
	}

	double Timer::Duration() const noexcept
	{
		return static_cast<double>(nowNanoseconds() - m_start) / 1'000'000'000.0;
	}
}
