#pragma once
// The engine loop's message pump.

namespace vl::sys
{
	// Removes every message of the calling thread's queue and hands each to
	// its window's procedure; true when a quit message was among them. Never
	// blocks. Must run on the thread that created the windows.
	bool pumpMessages();
}
