#pragma once
// The bytecode type helpers: per script value kind (Bool, Float, Int, Byte,
// String, Object, Enum, Struct) the code that the type generator writes for
// each value operation, and the named functors and natives that code calls,
// which each helper registers once in its Init. Single values are written
// with the generator's sized, string, object and struct instructions; arrays
// go through the array operations registered for their element type.

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Bytecode/ArrayBytecodeOperations.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	class ConstArrayView;
	class ConstVariableView;
	class Enum;
	class Object;
	class String;
	class Struct;
	// Names the helper of the primitive value type T.
	template <class T>
	class Primitive;
}

namespace vl::event
{
	class LocalLocation;
	class TargetLocation;
	class TargetVariableLocation;
	struct TypeWriteContext;

	// The writers of one value kind. `context.type` is the object, enum or
	// struct type index (ignored by the other kinds).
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
		// The value's own type (an enum constant asks itself for its size).
		virtual void WritePushConstant(const TypeWriteContext& context, const core::ConstVariableView& value) const = 0;
		virtual void WritePushDefaultConstant(const TypeWriteContext& context) const = 0;
		virtual void WriteLoadArrayElement(const TypeWriteContext& context) const = 0;
		virtual void WriteStoreArrayElement(const TypeWriteContext& context) const = 0;
		virtual void WriteLoadValueTable(const TypeWriteContext& context, const Values& values) const = 0;
		// The value on the stack compared with the default value (a bool result).
		virtual void WriteIsDefault(const TypeWriteContext& context, bool isDefault) const;
		// The text of the value on the stack, constructed in the local.
		virtual void WriteToString(const TypeWriteContext& context, const LocalLocation& result) const = 0;
		virtual void WriteToDisplayString(const TypeWriteContext& context, const LocalLocation& result) const = 0;

		// Arrays of the kind, through its array operations.
		virtual const ArrayBytecodeOperations& GetArrayOperations(const TypeWriteContext& context) const = 0;
		void WriteArrayCopy(const TypeWriteContext& context, bool init) const;
		virtual void WriteArrayEquals(const TypeWriteContext& context, bool equal) const;
		void WriteArrayDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const;
		void WriteArrayStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const;
		virtual void WritePushArrayConstant(const TypeWriteContext& context, const core::ConstArrayView& array) const = 0;
	};

	// The writers of a value kind.
	const BytecodeTypeLibrary& getBytecodeTypeLibrary(core::VariableType type) noexcept;

	// The text of the array whose address is on the stack (elements of the
	// kind and the context's type), constructed in the local.
	void writeArrayText(const TypeWriteContext& context, core::VariableType elementKind, const LocalLocation& result, bool display);

	// One member per value kind; Init registers the member's symbols and
	// keeps their names for its writers (the type generator runs every
	// member's Init once: Int, Float, Byte, Bool, String, Object, Struct, Enum).
	template <class T>
	class BytecodeTypeHelper
	{
	public:
		static void Init();
	};

	template <>
	void BytecodeTypeHelper<core::Primitive<int>>::Init();
	template <>
	void BytecodeTypeHelper<core::Primitive<float>>::Init();
	template <>
	void BytecodeTypeHelper<core::Primitive<unsigned char>>::Init();
	template <>
	void BytecodeTypeHelper<core::Primitive<bool>>::Init();
	template <>
	void BytecodeTypeHelper<core::String>::Init();
	template <>
	void BytecodeTypeHelper<core::Object>::Init();
	template <>
	void BytecodeTypeHelper<core::Struct>::Init();
	template <>
	void BytecodeTypeHelper<core::Enum>::Init();
}
