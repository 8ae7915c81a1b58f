#pragma once
// The pieces of code the array nodes write again and again, for arrays of one
// element type: an array's address on the script stack, its size, one
// element read or written, a constant array pushed, a whole array stored.
// Element instructions are chosen by the element type's own type generator,
// array instructions by the array type's; the writer decides no widths.
//
// Element instructions pop an index word and an array address, the index on
// top: the array address is pushed first. A compile step gets the writer from
// its context (BaseGeneratorCompilationContext::ArrayGenerator); it does not
// outlive the step and owns nothing.

#include "engine/Core/TypeId.h"

namespace vl::core
{
	class ConstArrayView;
}

namespace vl::event
{
	class BytecodeGenerator;
	class BytecodeTypeGenerator;
	class LocalLocation;
	class TargetLocation;
	class TargetVariableLocation;

	struct ArrayBytecodeGenerator
	{
		BytecodeGenerator* generator = nullptr;
		core::TypeId elementType;

		// The whole array's type: the element's kind with the array flag set.
		core::TypeId GetArrayType() const noexcept { return elementType.AsArray(); }
		BytecodeTypeGenerator ElementGenerator() const noexcept;

		// "InitQword" of the 16-byte array variable there.
		void WriteInitArray(const TargetVariableLocation& location) const;
		// Pushes the address of the array stored there.
		void WriteLoadArrayAddress(const TargetLocation& location) const;
		// Pops index and array address, pushes the element's value (or its address).
		void WriteLoadElement() const;
		void WriteLoadElement(bool asReference) const;
		// "LoadArrayAsRef" of the element's size.
		void WriteLoadElementAddress() const;
		// The address of the array a local holds: the address kept in the slot
		// when it holds a reference, else the slot's own address.
		void WriteLoadLocalArray(const LocalLocation& location, bool isReference) const;
		void WriteLoadLocalArraySize(const LocalLocation& location, bool isReference) const;
		// Pops an array address, pushes its size word.
		void WriteLoadArraySize() const;
		void WritePushConstant(const core::ConstArrayView& elements) const;
		// Stores the array on top of the stack; `init` when no live array is there yet.
		void WriteStoreArray(const TargetLocation& location, bool init) const;
		void WriteStoreElement() const;
	};
}
