#pragma once
// Typed writes for a value whose script type is known only at compile time.
// The handle dispatches on the type's kind (twice the VariableType plus the
// array flag): the four primitives go to the generator's sized operations,
// arrays of the base element types to their registered functors and natives,
// and String, Object, Enum and Struct values (and arrays of the last three)
// to the writers of their type library. It also answers the layout questions
// the compiler asks about a type.

#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Optional.h"

#include <cstdint>

namespace vl::core
{
	class ConstArrayView;
	class ConstVariableView;
}

namespace vl::event
{
	// How an attribute's value is handed over (Model/RegistryEntry.h).
	enum class AttributeStorageType : std::uint8_t;
	class BytecodeTypeLibrary;
	class Stack;
	class StaticSectionID;
	struct ReturnTarget;

	// What every writer of a type library receives.
	struct TypeWriteContext
	{
		BytecodeGenerator& generator;
		// The object, enum or struct type index.
		std::uint8_t type;
	};

	namespace impl
	{
		// Primitives and enums always; objects as references or when not
		// ref-counted; structs as their registry says; strings and arrays never.
		bool canStoreOnStack(core::TypeId type, bool asReference = false);
		bool requiresDestruction(core::TypeId type);
		bool useAttributeAsRef(core::TypeId type);
		AttributeStorageType getAttributeStorageType(core::TypeId type);
		// 8 (an address) for values that cannot be on the stack, else at least 4.
		std::uint32_t getSizeOnStack(core::TypeId type, bool asReference = false);
		AttributeStorageType getReturnStorageType(core::TypeId type);
	}

	class BytecodeTypeGenerator
	{
	public:
		// Pushes an argument of the type, given the address of its value.
		using ArgumentHandler = void (*)(const void* value, Stack& stack);
		using ReturnDestructor = void (*)(void* value) noexcept;
		using SetVariableFunction = void (*)(void* target, const void* source);

		BytecodeTypeGenerator(BytecodeGenerator& generator, core::TypeId type) noexcept : m_pGenerator(&generator), m_type(type) {}

		BytecodeGenerator& Generator() const noexcept { return *m_pGenerator; }
		core::TypeId GetTypeId() const noexcept { return m_type; }
		sys::WStringView GetTypeName() const { return m_type.ToString(); }
		std::uint8_t SizeOf() const noexcept { return m_type.SizeOf(); }
		TypeWriteContext MakeContext() const noexcept { return TypeWriteContext{*m_pGenerator, m_type.GetId()}; }

		// Layout
		bool CheckCanStoreOnStack(bool asReference = false) const { return impl::canStoreOnStack(m_type, asReference); }
		bool CheckRequiresDestruction() const { return impl::requiresDestruction(m_type); }
		bool CheckUseAttributeAsRef() const { return impl::useAttributeAsRef(m_type); }
		AttributeStorageType QueryAttributeStorageForConstant() const { return impl::getAttributeStorageType(m_type); }
		std::uint32_t SizeOnStack(bool asReference = false) const { return impl::getSizeOnStack(m_type, asReference); }

		// Native calls into script code
		static ArgumentHandler MakeGenericArgumentHandler(core::TypeId type);
		// Null where nothing is to be destroyed.
		static ReturnDestructor MakeGenericReturnDestructor(core::TypeId type);
		static SetVariableFunction MakeSetVariableFunction(core::TypeId type);
		// Runs every type helper's Init, once: Int, Float, Byte, Bool, String,
		// Object, Struct, Enum.
		static void Init();

		// Writes
		void WriteCopyValue(bool init) const;
		void WriteEqualsValue() const;
		void WriteNotEqualsValue() const;
		// The value on the stack compared with the type's default (a bool result).
		void WriteIsDefault() const;
		void WriteIsNotDefault() const;
		void WriteInitData(const TargetVariableLocation& location) const;
		void WriteDestroyData(const TargetVariableLocation& location) const;
		void WriteLoadValue(const TargetLocation& location) const;
		void WriteLoadValue(const TargetLocation& location, bool asReference) const;
		void WriteStoreValue(const TargetLocation& location, bool init) const;
		void WriteReadValue() const;
		void WritePushDefaultValueConstant() const;
		// Dispatched on the view's own type.
		void WritePushValueConstant(const core::ConstVariableView& value) const;
		void WriteDup(bool asReference) const;
		void WritePopValue(bool asReference) const;

		// One element: the array flag is ignored.
		void WriteLoadArrayElement() const;
		void WriteLoadArrayElement(bool asReference) const;
		void WriteStoreArrayElement() const;
		// Collects every value, then writes the table load; the values' generator is released in every case.
		void WriteLoadValueTable(sys::Generator<core::ConstVariableView> values) const;
		// Dispatched on the array's element type.
		void WritePushArrayValueConstant(const core::ConstArrayView& array) const;
		// The text of the single value on the stack, constructed in the local.
		void WriteToString(const LocalLocation& location) const;
		void WriteToDisplayString(const LocalLocation& location) const;

		void WriteLoadForwardAttributeValue(const LocalLocation& location) const;
		// As reference the target must be a local (std::bad_variant_access otherwise).
		void WriteStoreReturnTarget(const ReturnTarget& target, bool asReference, sys::BoolSmallOpt move) const;
		// The type's default value initialises; any other value is pushed and stored.
		void WriteInitDataValue(const TargetVariableLocation& location, const core::ConstVariableView& value) const;
		void WriteIsObjectValid(const StaticSectionID* section) const;
		void WriteIsObjectInvalid(const StaticSectionID* section) const;

	private:
		const BytecodeTypeLibrary& Library() const noexcept;
		bool IsArrayLike() const noexcept;

		BytecodeGenerator* m_pGenerator;
		core::TypeId m_type;
	};
}
