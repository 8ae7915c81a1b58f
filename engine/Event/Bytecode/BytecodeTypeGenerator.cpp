#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Model/RegistryEntry.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/BaseArrayEntries.h"
#include "engine/Event/Bytecode/BytecodeTypeLibrary.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Binding/FunctorArguments.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/StructBytecodeRegistry.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;

		// Dispatch keys: twice the VariableType plus the array flag.
		constexpr std::uint8_t BoolDispatchKey = 0, FloatDispatchKey = 2, IntDispatchKey = 4, ByteDispatchKey = 6;
		constexpr std::uint8_t StringDispatchKey = 8, ObjectDispatchKey = 10, EnumDispatchKey = 12, StructDispatchKey = 14;

		bool isPrimitiveKey(std::uint8_t key) noexcept { return key <= ByteDispatchKey && (key & 1) == 0; }
		// Arrays of Bool, Float, Int, Byte and String.
		bool isBaseArrayKey(std::uint8_t key) noexcept { return (key & 1) != 0 && key <= StringDispatchKey + 1; }

		const ArrayBytecodeOperations& baseArrayEntriesOf(TypeId type)
		{
			BytecodeTypeGenerator::Init();
			return *getBaseArrayEntries(type.GetType());
		}

		TargetLocation variableAsTarget(const TargetVariableLocation& variable)
		{
			return std::visit([](const auto& held) { return TargetLocation(held); }, variable.GetStorage());
		}

		// A value on the stack: its bytes widened to the slot of its size; a
		// value that cannot travel there is its 8-byte reference.
		void pushArgumentValue(TypeId type, const void* value, Stack& stack)
		{
			if (!impl::canStoreOnStack(type))
			{
				stack.Push(*static_cast<const std::uint64_t*>(value));
				return;
			}
			// By the size class: 1, 4 and 8 bytes, and 16 for every other size.
			const std::uint32_t size = type.SizeOf();
			if (size == 1)
				stack.Push(*static_cast<const std::uint8_t*>(value));
			else if (size == 4)
			{
				std::uint32_t word = 0;
				std::memcpy(&word, value, size);
				stack.Push(word);
			}
			else if (size == 8)
			{
				std::uint64_t dword = 0;
				std::memcpy(&dword, value, size);
				stack.Push(dword);
			}
			else
			{
				uint128_t qword{};
				std::memcpy(&qword, value, std::min<std::uint32_t>(size, 16));
				stack.Push(qword);
			}
		}

		template <std::uint8_t Key, std::uint8_t Index>
		constexpr TypeId typeOfKey() noexcept
		{
			return TypeId(static_cast<VariableType>(Key >> 1), Index, (Key & 1) != 0);
		}

		template <std::uint8_t Key, std::uint8_t Index>
		void destroyValueOfKey(void* value) noexcept
		{
			core::impl::destroyValue(typeOfKey<Key, Index>(), value);
		}

		template <std::uint8_t Key, std::uint8_t Index>
		void setValueOfKey(void* target, const void* source)
		{
			core::impl::copyValue(typeOfKey<Key, Index>(), target, source);
		}

		template <std::uint8_t Key, std::uint8_t Index>
		void pushValueOfKey(const void* value, Stack& stack)
		{
			pushArgumentValue(typeOfKey<Key, Index>(), value, stack);
		}

		// The plain functions have no context, so each specific type index gets its own.
		template <std::uint8_t Key, std::size_t... I>
		constexpr std::array<BytecodeTypeGenerator::ReturnDestructor, 256> destroyValueTable(std::index_sequence<I...>)
		{
			return {{&destroyValueOfKey<Key, static_cast<std::uint8_t>(I)>...}};
		}

		template <std::uint8_t Key, std::size_t... I>
		constexpr std::array<BytecodeTypeGenerator::SetVariableFunction, 256> setValueTable(std::index_sequence<I...>)
		{
			return {{&setValueOfKey<Key, static_cast<std::uint8_t>(I)>...}};
		}

		template <std::uint8_t Key, std::size_t... I>
		constexpr std::array<BytecodeTypeGenerator::ArgumentHandler, 256> pushValueTable(std::index_sequence<I...>)
		{
			return {{&pushValueOfKey<Key, static_cast<std::uint8_t>(I)>...}};
		}

		template <std::uint8_t Key>
		BytecodeTypeGenerator::ReturnDestructor destroyValueFor(std::uint8_t index)
		{
			static constexpr auto table = destroyValueTable<Key>(std::make_index_sequence<256>{});
			return table[index];
		}

		template <std::uint8_t Key>
		BytecodeTypeGenerator::SetVariableFunction setValueFor(std::uint8_t index)
		{
			static constexpr auto table = setValueTable<Key>(std::make_index_sequence<256>{});
			return table[index];
		}

		template <std::uint8_t Key>
		BytecodeTypeGenerator::ArgumentHandler pushValueFor(std::uint8_t index)
		{
			static constexpr auto table = pushValueTable<Key>(std::make_index_sequence<256>{});
			return table[index];
		}

		bool isTypeDefaultValue(const core::ConstVariableView& value)
		{
			// Either zero is the default; a NaN is a value.
			if (value.GetTypeId().GetDispatchKey() == FloatDispatchKey)
				return *static_cast<const float*>(value.GetDataPointer()) == 0.0f;
			return value.IsDefault();
		}
	}

	namespace impl
	{
		bool canStoreOnStack(TypeId type, bool asReference)
		{
			const std::uint8_t key = type.GetDispatchKey();
			if (isPrimitiveKey(key) || key == EnumDispatchKey)
				return true;
			if (key == ObjectDispatchKey)
				return asReference || !ObjectBytecodeRegistry::IsRefCountable(type.GetId());
			if (key == StructDispatchKey)
				return StructBytecodeRegistry::CanStoreOnStack(type.GetId());
			return false;
		}

		bool requiresDestruction(TypeId type)
		{
			const std::uint8_t key = type.GetDispatchKey();
			if (isPrimitiveKey(key) || key == EnumDispatchKey)
				return false;
			if (key == ObjectDispatchKey)
				return ObjectBytecodeRegistry::IsRefCountable(type.GetId());
			if (key == StructDispatchKey)
				return StructBytecodeRegistry::RequiresDestruction(type.GetId());
			return true;
		}

		bool useAttributeAsRef(TypeId type)
		{
			const std::uint8_t key = type.GetDispatchKey();
			if (isPrimitiveKey(key) || key == EnumDispatchKey || key == ObjectDispatchKey)
				return false;
			if (key == StructDispatchKey)
				return !StructBytecodeRegistry::CanStoreOnStack(type.GetId());
			return true;
		}

		AttributeStorageType getAttributeStorageType(TypeId type)
		{
			return useAttributeAsRef(type) ? AttributeStorageType::Reference : AttributeStorageType::Value;
		}

		// The slot of the value's size class: 4 for 1 and 4 bytes, 8, and 16 for every other size.
		std::uint32_t getSizeOnStack(TypeId type, bool asReference)
		{
			if (!canStoreOnStack(type, asReference))
				return 8;
			const std::uint32_t size = type.SizeOf();
			return size == 1 || size == 4 ? 4 : size == 8 ? 8 : 16;
		}

		AttributeStorageType getReturnStorageType(TypeId type)
		{
			return canStoreOnStack(type) ? AttributeStorageType::Value : AttributeStorageType::Reference;
		}
	}

	// Native calls

	BytecodeTypeGenerator::ArgumentHandler BytecodeTypeGenerator::MakeGenericArgumentHandler(TypeId type)
	{
		switch (type.GetDispatchKey())
		{
		case BoolDispatchKey: return &pushValueOfKey<BoolDispatchKey, core::NO_SPECIFIC_TYPE>;
		case FloatDispatchKey: return &pushValueOfKey<FloatDispatchKey, core::NO_SPECIFIC_TYPE>;
		case IntDispatchKey: return &pushValueOfKey<IntDispatchKey, core::NO_SPECIFIC_TYPE>;
		case ByteDispatchKey: return &pushValueOfKey<ByteDispatchKey, core::NO_SPECIFIC_TYPE>;
		case EnumDispatchKey: return pushValueFor<EnumDispatchKey>(type.GetId());
		case StructDispatchKey: return pushValueFor<StructDispatchKey>(type.GetId());
		// Strings, objects, arrays and everything else: the 8-byte value.
		default: return &pushValueOfKey<StringDispatchKey, core::NO_SPECIFIC_TYPE>;
		}
	}

	BytecodeTypeGenerator::ReturnDestructor BytecodeTypeGenerator::MakeGenericReturnDestructor(TypeId type)
	{
		const std::uint8_t key = type.GetDispatchKey();
		if (isBaseArrayKey(key))
			return baseArrayEntriesOf(type).destroyArray;
		switch (key)
		{
		case StringDispatchKey: return &destroyValueOfKey<StringDispatchKey, core::NO_SPECIFIC_TYPE>;
		case ObjectDispatchKey: return ObjectBytecodeRegistry::IsRefCountable(type.GetId()) ? destroyValueFor<ObjectDispatchKey>(type.GetId()) : nullptr;
		case StructDispatchKey: return StructBytecodeRegistry::RequiresDestruction(type.GetId()) ? destroyValueFor<StructDispatchKey>(type.GetId()) : nullptr;
		case ObjectDispatchKey + 1: return destroyValueFor<ObjectDispatchKey + 1>(type.GetId());
		case EnumDispatchKey + 1: return destroyValueFor<EnumDispatchKey + 1>(type.GetId());
		case StructDispatchKey + 1: return destroyValueFor<StructDispatchKey + 1>(type.GetId());
		default: return nullptr;
		}
	}

	BytecodeTypeGenerator::SetVariableFunction BytecodeTypeGenerator::MakeSetVariableFunction(TypeId type)
	{
		const std::uint8_t key = type.GetDispatchKey();
		if (isBaseArrayKey(key))
			return baseArrayEntriesOf(type).setArray;
		switch (key)
		{
		case BoolDispatchKey: return &setValueOfKey<BoolDispatchKey, core::NO_SPECIFIC_TYPE>;
		case FloatDispatchKey: return &setValueOfKey<FloatDispatchKey, core::NO_SPECIFIC_TYPE>;
		case IntDispatchKey: return &setValueOfKey<IntDispatchKey, core::NO_SPECIFIC_TYPE>;
		case ByteDispatchKey: return &setValueOfKey<ByteDispatchKey, core::NO_SPECIFIC_TYPE>;
		case StringDispatchKey: return &setValueOfKey<StringDispatchKey, core::NO_SPECIFIC_TYPE>;
		case ObjectDispatchKey: return setValueFor<ObjectDispatchKey>(type.GetId());
		case ObjectDispatchKey + 1: return setValueFor<ObjectDispatchKey + 1>(type.GetId());
		case EnumDispatchKey: return setValueFor<EnumDispatchKey>(type.GetId());
		case EnumDispatchKey + 1: return setValueFor<EnumDispatchKey + 1>(type.GetId());
		case StructDispatchKey: return setValueFor<StructDispatchKey>(type.GetId());
		case StructDispatchKey + 1: return setValueFor<StructDispatchKey + 1>(type.GetId());
		default: return nullptr;
		}
	}

	void BytecodeTypeGenerator::Init()
	{
		static const bool initialised = []
		{
			BytecodeTypeHelper<core::Primitive<int>>::Init();
			BytecodeTypeHelper<core::Primitive<float>>::Init();
			BytecodeTypeHelper<core::Primitive<unsigned char>>::Init();
			BytecodeTypeHelper<core::Primitive<bool>>::Init();
			BytecodeTypeHelper<core::String>::Init();
			BytecodeTypeHelper<core::Object>::Init();
			BytecodeTypeHelper<core::Struct>::Init();
			BytecodeTypeHelper<core::Enum>::Init();
			return true;
		}();
		(void)initialised;
	}

	// Writes

	const BytecodeTypeLibrary& BytecodeTypeGenerator::Library() const noexcept { return getBytecodeTypeLibrary(m_type.GetType()); }

	// Kinds past Struct have no writers: their values are handled as 16-byte arrays.
	bool BytecodeTypeGenerator::IsArrayLike() const noexcept { return m_type.IsArray() || m_type.GetDispatchKey() > StructDispatchKey + 1; }

	void BytecodeTypeGenerator::WriteCopyValue(bool init) const
	{
		if (IsArrayLike())
			Library().WriteArrayCopy(MakeContext(), init);
		else
			Library().WriteCopy(MakeContext(), init);
	}

	void BytecodeTypeGenerator::WriteEqualsValue() const
	{
		if (IsArrayLike())
			Library().WriteArrayEquals(MakeContext(), true);
		else
			Library().WriteEquals(MakeContext());
	}

	void BytecodeTypeGenerator::WriteNotEqualsValue() const
	{
		if (IsArrayLike())
			Library().WriteArrayEquals(MakeContext(), false);
		else
			Library().WriteNotEquals(MakeContext());
	}

	void BytecodeTypeGenerator::WriteIsDefault() const
	{
		if (IsArrayLike())
		{
			WritePushDefaultValueConstant();
			WriteEqualsValue();
		}
		else
			Library().WriteIsDefault(MakeContext(), true);
	}

	void BytecodeTypeGenerator::WriteIsNotDefault() const
	{
		if (IsArrayLike())
		{
			WritePushDefaultValueConstant();
			WriteNotEqualsValue();
		}
		else
			Library().WriteIsDefault(MakeContext(), false);
	}

	void BytecodeTypeGenerator::WriteInitData(const TargetVariableLocation& location) const
	{
		// An array value is 16 bytes, empty when zero.
		if (IsArrayLike())
			m_pGenerator->WriteInitQword(location);
		else
			Library().WriteInit(MakeContext(), location);
	}

	void BytecodeTypeGenerator::WriteDestroyData(const TargetVariableLocation& location) const
	{
		if (IsArrayLike())
			Library().WriteArrayDestroy(MakeContext(), location);
		else
			Library().WriteDestroy(MakeContext(), location);
	}

	void BytecodeTypeGenerator::WriteLoadValue(const TargetLocation& location) const
	{
		if (IsArrayLike())
			m_pGenerator->WriteLoadAsRef(location);
		else
			Library().WriteLoad(MakeContext(), location);
	}

	void BytecodeTypeGenerator::WriteLoadValue(const TargetLocation& location, bool asReference) const
	{
		if (asReference)
			m_pGenerator->WriteLoadAsRef(location);
		else
			WriteLoadValue(location);
	}

	void BytecodeTypeGenerator::WriteStoreValue(const TargetLocation& location, bool init) const
	{
		if (IsArrayLike())
			Library().WriteArrayStore(MakeContext(), location, init);
		else
			Library().WriteStore(MakeContext(), location, init);
	}

	void BytecodeTypeGenerator::WriteReadValue() const
	{
		if (!IsArrayLike())
			Library().WriteRead(MakeContext());
	}

	void BytecodeTypeGenerator::WritePushDefaultValueConstant() const
	{
		if (IsArrayLike())
		{
			const core::ArrayRecord empty{nullptr, 0, 0};
			WritePushArrayValueConstant(core::ConstArrayView(core::ConstVariableView(&empty, m_type.AsArray())));
		}
		else
			Library().WritePushDefaultConstant(MakeContext());
	}

	void BytecodeTypeGenerator::WritePushValueConstant(const core::ConstVariableView& value) const
	{
		const TypeId type = value.GetTypeId();
		if (type.IsArray())
			BytecodeTypeGenerator(*m_pGenerator, type).WritePushArrayValueConstant(core::ConstArrayView(value));
		else
			getBytecodeTypeLibrary(type.GetType()).WritePushConstant(TypeWriteContext{*m_pGenerator, type.GetId()}, value);
	}

	void BytecodeTypeGenerator::WriteDup(bool asReference) const
	{
		if (asReference || !CheckCanStoreOnStack())
			m_pGenerator->WriteDup(8);
		else
			m_pGenerator->WriteDup(static_cast<std::uint8_t>(SizeOnStack()));
	}

	void BytecodeTypeGenerator::WritePopValue(bool asReference) const
	{
		m_pGenerator->WritePop(static_cast<std::uint8_t>(asReference ? 8 : SizeOnStack()));
	}

	// Single elements and texts: the value type alone decides.

	void BytecodeTypeGenerator::WriteLoadArrayElement() const { Library().WriteLoadArrayElement(MakeContext()); }

	void BytecodeTypeGenerator::WriteLoadArrayElement(bool asReference) const
	{
		if (asReference)
			m_pGenerator->WriteLoadArrayAsRef(m_type.AsSingle().SizeOf());
		else
			WriteLoadArrayElement();
	}

	void BytecodeTypeGenerator::WriteStoreArrayElement() const { Library().WriteStoreArrayElement(MakeContext()); }

	void BytecodeTypeGenerator::WriteLoadValueTable(sys::Generator<core::ConstVariableView> values) const
	{
		// `values` is released when this returns or throws.
		BytecodeTypeLibrary::Values collected;
		for (const core::ConstVariableView& value : values)
			collected.EmplaceBack(value);
		Library().WriteLoadValueTable(MakeContext(), collected);
	}

	void BytecodeTypeGenerator::WritePushArrayValueConstant(const core::ConstArrayView& array) const
	{
		const TypeId element = array.GetElementTypeId();
		getBytecodeTypeLibrary(element.GetType()).WritePushArrayConstant(TypeWriteContext{*m_pGenerator, element.GetId()}, array);
	}

	// The element kinds' text writers take single values; an array has a text call of its own.
	void BytecodeTypeGenerator::WriteToString(const LocalLocation& location) const
	{
		if (m_type.IsArray())
			writeArrayText(MakeContext(), m_type.GetType(), location, false);
		else
			Library().WriteToString(MakeContext(), location);
	}

	void BytecodeTypeGenerator::WriteToDisplayString(const LocalLocation& location) const
	{
		if (m_type.IsArray())
			writeArrayText(MakeContext(), m_type.GetType(), location, true);
		else
			Library().WriteToDisplayString(MakeContext(), location);
	}

	void BytecodeTypeGenerator::WriteLoadForwardAttributeValue(const LocalLocation& location) const
	{
		if (CheckUseAttributeAsRef())
			m_pGenerator->WriteLoadDword(TargetLocation(location));
		else
			WriteLoadValue(TargetLocation(location));
	}

	void BytecodeTypeGenerator::WriteStoreReturnTarget(const ReturnTarget& target, bool asReference, sys::BoolSmallOpt move) const
	{
		if (asReference)
		{
			m_pGenerator->WriteStoreDword(TargetLocation(std::get<LocalLocation>(target.location.GetStorage())));
			return;
		}
		WriteStoreValue(target.location, move.HasValue() ? move.GetValue() : target.init != 0);
	}

	void BytecodeTypeGenerator::WriteInitDataValue(const TargetVariableLocation& location, const core::ConstVariableView& value) const
	{
		if (isTypeDefaultValue(value))
		{
			WriteInitData(location);
			return;
		}
		const TargetLocation target = variableAsTarget(location);
		WritePushValueConstant(value);
		WriteStoreValue(target, true);
	}

	void BytecodeTypeGenerator::WriteIsObjectValid(const StaticSectionID*) const { m_pGenerator->WriteIsObjectValid(m_type.GetId()); }
	void BytecodeTypeGenerator::WriteIsObjectInvalid(const StaticSectionID*) const { m_pGenerator->WriteIsObjectInvalid(m_type.GetId()); }
}
