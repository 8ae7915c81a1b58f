#include "engine/Event/Compile/FinalizerWarning.h"

#include "engine/Event/Log.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "sdk/System/Format.h"

#include <string>

namespace vl::event::impl
{
	void logFinalizerExceptionWarning(const std::exception& exception)
	{
		std::string text = sys::format("Exception occured while executing finalizer: {}\n\n", exception.what());
		g_interpreter.AppendFullStackTrace(text);
		Log::Warning(nullptr, "{}", text);
	}
}
