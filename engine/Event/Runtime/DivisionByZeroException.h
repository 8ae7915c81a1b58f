#pragma once
// A script's integer division or remainder with a zero divisor, or the one
// quotient that does not fit an Int (-2147483648 / -1).

#include "sdk/System/Exception.h"

#include <string>

namespace vl::event
{
	class DivisionByZeroException : public VLRuntimeError
	{
	public:
		explicit DivisionByZeroException(const std::string& message) : VLRuntimeError("DivisionByZeroException: " + message) {}
	};
}
