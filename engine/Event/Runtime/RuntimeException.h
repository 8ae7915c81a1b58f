#pragma once
// The script run-time error. Its message already ends with the script stack
// trace of the failing point.

#include "sdk/System/Exception.h"

#include <string>

namespace vl::event
{
	struct StackTraceLine;

	class RuntimeException : public VLRuntimeError
	{
	public:
		RuntimeException(const StackTraceLine* line, const std::string& message, const void* origin) :
			VLRuntimeError(message), pLine(line), pOrigin(origin)
		{
		}

		// Line of the innermost script frame at the failure; may be null.
		const StackTraceLine* pLine;
		// The native exception object the error was made from; null for a
		// processor or system exception.
		const void* pOrigin;
	};

}
