#pragma once
// The per-type writers that the type generator hands String, Object, Enum
// and Struct values to (and arrays of objects, enums and structs). Single
// values are written with the generator's string, object and struct
// instructions and the sized operations of their width; arrays go through
// the array operations registered for their element type.

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	class ConstArrayView;
	class ConstVariableView;
}

namespace vl::event
{
	class TargetLocation;
	class TargetVariableLocation;
	struct TypeWriteContext;

	class BytecodeTypeLibrary
	{
	public:
		using Values = sys::Vector<core::Variable, std::uint8_t>;

		virtual ~BytecodeTypeLibrary() = default;

		virtual void WriteCopy(const TypeWriteContext& context, bool init) const = 0;
		virtual void WriteEquals(const TypeWriteContext& context) const = 0;
		virtual void WriteNotEquals(const TypeWriteContext& context) const = 0;
		virtual void WriteInit(const TypeWriteContext& context, const TargetVariableLocation& location) const = 0;
		virtual void WriteDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const = 0;
		virtual void WriteLoad(const TypeWriteContext& context, const TargetLocation& location) const = 0;
		virtual void WriteStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const = 0;
		virtual void WriteRead(const TypeWriteContext& context) const = 0;
		virtual void WritePushConstant(const TypeWriteContext& context, const core::ConstVariableView& value) const = 0;
		virtual void WritePushDefaultConstant(const TypeWriteContext& context) const = 0;
		virtual void WriteLoadArrayElement(const TypeWriteContext& context) const = 0;
		virtual void WriteStoreArrayElement(const TypeWriteContext& context) const = 0;
		virtual void WriteLoadValueTable(const TypeWriteContext& context, const Values& values) const = 0;

		// Arrays of the type
		virtual void WriteArrayCopy(const TypeWriteContext& context, bool init) const = 0;
		virtual void WriteArrayEquals(const TypeWriteContext& context, bool equal) const = 0;
		virtual void WriteArrayDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const = 0;
		virtual void WriteArrayStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const = 0;
		virtual void WritePushArrayConstant(const TypeWriteContext& context, const core::ConstArrayView& array) const = 0;
	};

	// The library of String, Object, Enum or Struct; every other kind gets the Struct library.
	const BytecodeTypeLibrary& getBytecodeTypeLibrary(core::VariableType type) noexcept;
}
