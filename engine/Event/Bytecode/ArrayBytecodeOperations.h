#pragma once
// The operations on arrays of one element type that compiled code and the
// type generator use: the symbol names of the three functors and two natives
// ("StoreArray<{}>", "CopyArray<{}>", "~Array<{}>", "EqualsArray<{}>",
// "NotEqualsArray<{}>" with the type's name, see formatTemplateCall) and the
// two functions that native code uses on array variables of the type.

#include "sdk/System/StringView.h"

#include <string>

namespace vl::event
{
	struct ArrayBytecodeOperations
	{
		// Ends the life of the array variable at the address.
		using FreeFunction = void (*)(void* array) noexcept;
		// Copy-assigns the array at `source` to the array variable at `target`.
		using SetFunction = void (*)(void* target, const void* source);

		sys::StringView store;
		sys::StringView copy;
		sys::StringView destroy;
		sys::StringView equals;
		sys::StringView notEquals;
		FreeFunction destroyArray = nullptr;
		SetFunction setArray = nullptr;
	};

	// "{name}<{argument}>".
	std::string formatTemplateCall(sys::StringView name, sys::StringView argument);
}
