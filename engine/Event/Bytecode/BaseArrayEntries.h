#pragma once
// The array operations that compiled code calls by name, for arrays of one
// element type: the functors "StoreArray<T>", "CopyArray<T>" and "~Array<T>"
// and the natives "EqualsArray<T>" and "NotEqualsArray<T>". Each functor
// carries its parameter in the call and resolves its location against the
// running frame when it is called.
//
// Run-time stack conventions (addresses are 8 bytes, a bool result a 4-byte slot):
// - StoreArray (a target location with its init flag): the target's base
//   address (indirect form only), then the source array's address on top.
//   An initialised target holds no value yet and gets a copy with the
//   source's capacity; any other target is assigned through a temporary
//   copy, keeping its own buffer when that is the larger one.
// - CopyArray (an init flag): the target's address, then the source's
//   address on top. The assign form keeps the target's buffer when it holds
//   the source's capacity.
// - ~Array (a variable): nothing on the stack; destroys the variable's array.
// - EqualsArray, NotEqualsArray: two array addresses, replaced by the result.
//   Counts first, then the elements in order; the first difference ends it.

#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/ArrayBytecodeOperations.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::event
{
	// The element formatter of an array instance: plain values and pointers.
	// It only tells instances apart; the array routines format nothing.
	template <class T>
	struct DefaultFormatter
	{
	};

	// The five operations of arrays held as vl::sys::Vector<T, std::uint32_t>.
	// Instances: unsigned char, int, float, bool, core::String and void*.
	template <class T, class Formatter>
	struct ArrayBytecodeImpl
	{
		// Registers the operations under the type's name; a name registered
		// before keeps its first symbol. The names in the record are the
		// symbol registry's.
		static ArrayBytecodeOperations GenerateOperations(sys::StringView typeName);
	};

	// The array operations of the base element types (Bool, Float, Int, Byte,
	// String) as their type helpers registered them; null for other kinds
	// and before the type generator's initialisation.
	const ArrayBytecodeOperations* getBaseArrayEntries(core::VariableType elementType) noexcept;

	// The operations for arrays of a counted object type whose elements
	// compare by address, named with the type's name. Copies take a
	// reference of each element, destruction releases them.
	ArrayBytecodeOperations registerObjectArrayOperations(std::uint8_t objectType, sys::StringView typeName);
	// The operations for arrays of a registered struct type, named with its
	// name; elements are copied, compared and destroyed by the struct's
	// own functions.
	ArrayBytecodeOperations registerStructArrayOperations(std::uint8_t structType, sys::StringView typeName);
}
