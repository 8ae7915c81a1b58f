#pragma once
// What happens to an exception that a native finalizer throws while a
// script runs: the handler around the finalizer's call logs it with the
// script's stack trace, and the exception ends there.

#include <exception>

namespace vl::event::impl
{
	// A warning under "EVENT": the exception's text, a blank line, then the
	// running script's stack trace.
	void logFinalizerExceptionWarning(const std::exception& exception);
}
