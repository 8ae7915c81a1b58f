#pragma once
// The operations on arrays of one object or struct type that compiled code
// uses: the symbol names of five natives ("StoreArray<{}>", "CopyArray<{}>",
// "~Array<{}>", "EqualsArray<{}>", "NotEqualsArray<{}>" with the type's name,
// see formatTemplateCall) and two functions that the registering code and the
// array nodes agree on.

#include "sdk/System/StringView.h"

#include <string>

namespace vl::event
{
	struct ArrayBytecodeOperations
	{
		using Function = void (*)();

		sys::StringView store;
		sys::StringView copy;
		sys::StringView destroy;
		sys::StringView equals;
		sys::StringView notEquals;
		Function first = nullptr;
		Function second = nullptr;
	};

	// "{name}<{argument}>".
	std::string formatTemplateCall(sys::StringView name, sys::StringView argument);
}
