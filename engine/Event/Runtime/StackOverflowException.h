#pragma once
// A push or a frame that would pass the start of a script stack's buffer.

#include "sdk/System/Exception.h"

namespace vl::event
{
	class StackOverflowException : public VLException
	{
	public:
		StackOverflowException() noexcept = default;
	};
}
