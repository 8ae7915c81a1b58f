#include "engine/Event/Bytecode/BytecodeTypeFunctions.h"

#include "engine/Core/StructRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "sdk/System/Format.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;

		// Generated code calls plain functions, so every type index gets its
		// own small routine over the value operations of the core.
		template <std::uint8_t I>
		struct StructThunks
		{
			static constexpr TypeId type() noexcept { return TypeId(VariableType::Struct, I); }
			static void init(void* value) { core::impl::initDefaultValue(type(), value); }
			static void destroy(void* value) { core::impl::destroyValue(type(), value); }
			static void assign(void* target, const void* source) { core::impl::copyValue(type(), target, source); }
			static void construct(void* target, const void* source) { core::impl::initCopyValue(type(), target, source); }
			static bool equals(const void* a, const void* b) { return core::impl::valuesEqual(type(), a, b); }
		};

		template <std::uint8_t I>
		struct ObjectThunks
		{
			static constexpr TypeId type() noexcept { return TypeId(VariableType::Object, I); }
			static void assign(void* slot, const void* reference) { core::impl::copyValue(type(), slot, &reference); }
			static void construct(void* slot, const void* reference) { core::impl::initCopyValue(type(), slot, &reference); }
			static bool equals(const void* a, const void* b) { return core::impl::valuesEqual(type(), &a, &b); }
			static void release(void* reference)
			{
				if (reference)
					core::impl::destroyValue(type(), &reference);
			}
		};

		template <std::size_t... I>
		constexpr std::array<StructTypeFunctions, 255> makeStructTable(std::index_sequence<I...>)
		{
			return {StructTypeFunctions{&StructThunks<I>::init, &StructThunks<I>::destroy, &StructThunks<I>::assign,
										&StructThunks<I>::construct, &StructThunks<I>::equals, 0, false}...};
		}

		template <std::size_t... I>
		constexpr std::array<ObjectTypeFunctions, 255> makeObjectTable(std::index_sequence<I...>)
		{
			return {ObjectTypeFunctions{&ObjectThunks<I>::assign, &ObjectThunks<I>::construct, &ObjectThunks<I>::equals,
										&ObjectThunks<I>::release, nullptr}...};
		}

		constexpr auto s_structThunks = makeStructTable(std::make_index_sequence<255>());
		constexpr auto s_objectThunks = makeObjectTable(std::make_index_sequence<255>());
	}

	const StructTypeFunctions* findStructFunctions(std::uint8_t type)
	{
		if (type == core::NO_SPECIFIC_TYPE || core::TypeRegistry<core::Struct>::GetName(type).IsEmpty())
			return nullptr;
		std::uint64_t size;
		try
		{
			size = core::StructRegistry::GetStructSize(type);
		}
		catch (const std::out_of_range&)
		{
			return nullptr;
		}
		// One table per index, filled on first use; the sizes never change
		// once a type is registered.
		static std::array<StructTypeFunctions, 255> s_functions = s_structThunks;
		StructTypeFunctions& functions = s_functions[type];
		functions.size = static_cast<std::uint32_t>(size);
		functions.heldByValue = size <= 16;
		return &functions;
	}

	const ObjectTypeFunctions* findObjectFunctions(std::uint8_t type)
	{
		if (type == core::NO_SPECIFIC_TYPE || core::TypeRegistry<core::Object>::GetName(type).IsEmpty())
			return nullptr;
		static std::array<ObjectTypeFunctions, 255> s_functions = s_objectThunks;
		ObjectTypeFunctions& functions = s_functions[type];
		functions.isValid = ObjectBytecodeRegistry::GetEntry(type).m_isValidReference;
		return &functions;
	}

	void serializeStructType(BytecodeSerializeStream& stream, std::uint8_t type)
	{
		const sys::WStringView name = type == core::NO_SPECIFIC_TYPE ? sys::WStringView() : core::TypeRegistry<core::Struct>::GetName(type);
		stream.GetStream().WriteWideStringView(name);
	}

	void serializeObjectType(BytecodeSerializeStream& stream, std::uint8_t type)
	{
		const sys::WStringView name = type == core::NO_SPECIFIC_TYPE ? sys::WStringView() : core::TypeRegistry<core::Object>::GetName(type);
		stream.GetStream().WriteWideStringView(name);
	}

	std::uint8_t readStructType(BytecodeDeserializeStream& stream)
	{
		const std::u16string name = stream.ReadWideString();
		return name.empty() ? core::NO_SPECIFIC_TYPE : core::TypeRegistry<core::Struct>::GetType(name);
	}

	std::uint8_t readObjectType(BytecodeDeserializeStream& stream)
	{
		const std::u16string name = stream.ReadWideString();
		return name.empty() ? core::NO_SPECIFIC_TYPE : core::TypeRegistry<core::Object>::GetType(name);
	}

	std::uint8_t readRegisteredStructType(BytecodeDeserializeStream& stream)
	{
		const std::u16string name = stream.ReadWideString();
		const std::uint8_t type = name.empty() ? core::NO_SPECIFIC_TYPE : core::TypeRegistry<core::Struct>::GetType(name);
		if (!findStructFunctions(type))
			BytecodeDeserializeStream::Refuse(sys::format("struct type \"{}\" is not registered", name));
		return type;
	}

	std::uint8_t readRegisteredObjectType(BytecodeDeserializeStream& stream)
	{
		const std::u16string name = stream.ReadWideString();
		const std::uint8_t type = name.empty() ? core::NO_SPECIFIC_TYPE : core::TypeRegistry<core::Object>::GetType(name);
		if (!findObjectFunctions(type))
			BytecodeDeserializeStream::Refuse(sys::format("object type \"{}\" is not registered", name));
		return type;
	}
}
