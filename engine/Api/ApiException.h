#pragma once
// The error of the graphics interface layer and of the main window's creation.

#include "sdk/System/Exception.h"

namespace vl
{
	class ApiException : public VLRuntimeError
	{
	public:
		using VLRuntimeError::VLRuntimeError;
	};
}
