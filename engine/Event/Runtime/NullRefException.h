#pragma once
// The scripts' null-reference error: a script used an entity, component or
// object that is not there. The script entry points catch and log it.

#include "sdk/System/Exception.h"

namespace vl::event
{
	class NullRefException : public VLRuntimeError
	{
	public:
		using VLRuntimeError::VLRuntimeError;
	};
}
