#pragma once
// The array operations of the base element types (Bool, Float, Int, Byte,
// String) that compiled code calls by name: the functors "StoreArray<T>",
// "CopyArray<T>" and "~Array<T>", the natives "EqualsArray<T>" and
// "NotEqualsArray<T>", and the functor "BoolToDisplayString". Each functor
// carries its parameter inline in the call (one or two words) and resolves
// its location against the running frame when it is called.
//
// Run-time stack conventions (addresses are 8 bytes, a bool result a 4-byte slot):
// - StoreArray (a target location with its init flag): the source array's
//   address, then (indirect form only) the object's address on top. An
//   initialised target holds no value yet and gets a copy; any other target
//   is assigned.
// - CopyArray (an init flag): the target's address, then the source's
//   address on top; the same rule for the target.
// - ~Array (a variable): nothing on the stack; destroys the variable's array.
// - EqualsArray, NotEqualsArray: two array addresses, replaced by the result.
// - BoolToDisplayString (a local): a bool, replaced by nothing; the text is
//   built in the local, which holds no value before.

#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/ArrayBytecodeOperations.h"
#include "sdk/System/StringView.h"

#include <cstdint>

#include <string>

namespace vl::event
{
	struct BaseArrayEntries
	{
		core::TypeId elementType;
		std::string store;
		std::string copy;
		std::string destroy;
		std::string equals;
		std::string notEquals;
		// Ends the life of an array value of the element type.
		void (*destroyArray)(void* value) noexcept = nullptr;
		// Assigns an array value of the element type.
		void (*setArray)(void* target, const void* source) = nullptr;
	};

	inline constexpr char BoolToDisplayStringName[] = "BoolToDisplayString";

	// The entries of arrays of Bool, Float, Int, Byte or String; null for other element kinds.
	const BaseArrayEntries* getBaseArrayEntries(core::VariableType elementType) noexcept;
	// The same three functors and two natives for arrays of a counted object
	// type whose elements compare by address, named with the type's name
	// (a name registered before keeps its first function). The names in the
	// result are the symbol registry's; the two functions are left to the caller.
	ArrayBytecodeOperations registerObjectArrayOperations(std::uint8_t objectType, sys::StringView typeName);

	// Registers the functors and natives above with the symbol registry:
	// Int, Float, Byte, Bool (with BoolToDisplayString), then String. Runs once.
	void registerBaseArrayEntries();
}
