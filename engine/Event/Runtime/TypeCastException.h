#pragma once
// A throwing script cast of a null object or of an object of another class.

#include "sdk/System/Exception.h"

#include <string>

namespace vl::event
{
	class TypeCastException : public VLRuntimeError
	{
	public:
		explicit TypeCastException(const std::string& message) : VLRuntimeError("TypeCastException: " + message) {}
	};
}
