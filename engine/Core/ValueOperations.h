#pragma once
// The value semantics of every reflected type, on untyped storage: default,
// copy, move, destruction, equality, hash and the default test. Variables,
// views, the variable stack and struct members never switch on a type
// themselves; they call these, which switch once on the TypeId's dispatch key
// (array flag plus twice the kind) and reach object, enum and struct code
// through the method tables.
//
// An array value is an ArrayRecord (element pointer, count, capacity) laid out
// like vl::sys::Vector<T, std::uint32_t>, so native code can build arrays as
// such vectors. None of these operations takes the empty type.

#include "engine/Core/TypeId.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	// The stored form of every array value.
	struct ArrayRecord
	{
		void* m_pElements;
		std::uint32_t m_count;
		std::uint32_t m_capacity;
	};

	static_assert(sizeof(ArrayRecord) == 16 && sizeof(sys::Vector<std::int32_t, std::uint32_t>) == sizeof(ArrayRecord),
				  "an array value is laid out like a vector with a 32-bit count");

	// Whether both lists have the same length and each required type accepts
	// the actual type at the same place.
	bool checkCompatibility(sys::ArrayView<const TypeId, std::uint8_t> required, sys::ArrayView<const TypeId, std::uint8_t> actual);

	namespace impl
	{
		// Constructs the type's default value in uninitialised storage.
		void initDefaultValue(TypeId type, void* slot);
		// Constructs a copy of `source` in uninitialised storage.
		void initCopyValue(TypeId type, void* slot, const void* source);
		void copyValue(TypeId type, void* target, const void* source);
		// The target takes the source's value; the source keeps a valid,
		// emptied value (empty string, null reference, empty array).
		void moveValue(TypeId type, void* target, void* source);
		// Ends the value's life; the storage itself stays.
		void destroyValue(TypeId type, void* slot) noexcept;
		bool valuesEqual(TypeId type, const void* a, const void* b);
		std::uint64_t hashValue(TypeId type, const void* value);
		bool isDefaultValue(TypeId type, const void* value);

		// Alignment of one stored value (array elements are allocated with it).
		std::uint8_t valueAlignment(TypeId type) noexcept;

		// Array storage: element blocks are allocated and freed like the blocks
		// of vl::sys::Vector<T, std::uint32_t> with T the element type.
		void* allocateArrayElements(TypeId elementType, std::uint32_t count);
		void freeArrayElements(TypeId elementType, void* elements) noexcept;
	}
}
