#pragma once
// The error of the graphics interface layer and of the main window's creation.

#include "sdk/System/Exception.h"
#include "sdk/System/StringView.h"

namespace vl
{
	class ApiException : public VLRuntimeError
	{
	public:
		using VLRuntimeError::VLRuntimeError;
	};

	namespace api
	{
		// The layer's error exit: writes the text as an error to the "API" log,
		// then throws ApiException with exactly that text.
		[[noreturn]] void throwError(sys::StringView message);
	}
}
