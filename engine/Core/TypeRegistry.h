#pragma once
// The name tables of the three kinds whose values carry a specific type index
// (objects, enums and structs), and `Registry`, which picks one of them by
// VariableType so that generic code can name types without knowing the kind.

#include "engine/Core/TypeId.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::core
{
	class Object;
	class Enum;
	class Struct;

	template <class Kind>
	class TypeRegistry
	{
	public:
		using Table = sys::HashMap<std::u16string, std::uint8_t>;

		// 255 when the name is not registered.
		static std::uint8_t GetType(sys::WStringView name);
		// The first name (in table order) with that index; empty when none.
		static sys::WStringView GetName(std::uint8_t index);
		static const Table& GetRegisteredTypes();

	protected:
		static void RegisterDynamicType(sys::WStringView name, std::uint8_t index) { RegisterImplementation(name, index); }

	private:
		friend class ObjectRegistry;
		friend class EnumRegistry;
		friend class StructRegistry;

		// Enters the name (an existing name keeps its index) and registers it
		// in the base type registry with the kind's single TypeId.
		static void RegisterImplementation(sys::WStringView name, std::uint8_t index);
		static Table& Types();
	};

	extern template class TypeRegistry<Object>;
	extern template class TypeRegistry<Enum>;
	extern template class TypeRegistry<Struct>;

	class Registry
	{
	public:
		static Registry QueryRegistry(VariableType type) noexcept { return Registry(type); }
		static Registry QueryRegistry(TypeId type) noexcept { return Registry(type.GetType()); }

		// Only Object, Enum and Struct have a table.
		explicit operator bool() const noexcept
		{
			return m_kind == VariableType::Object || m_kind == VariableType::Enum || m_kind == VariableType::Struct;
		}

		// "object", "enum", or "struct" for every other kind.
		sys::StringView GetIdentifier() const noexcept;
		// Kinds other than Object and Enum read the struct table.
		const sys::HashMap<std::u16string, std::uint8_t>& GetRegisteredTypes() const;
		std::uint8_t GetType(sys::WStringView name) const;
		// Structs answer their declared name and raise the out-of-range error
		// for an index without declaration.
		sys::WStringView GetName(std::uint8_t index) const;
		// "Object" for index 255; "Name (SubType)" for an object sub-type.
		std::u16string GetDisplayName(SpecificType type) const;

	private:
		explicit Registry(VariableType kind) noexcept : m_kind(kind) {}

		VariableType m_kind;
	};
}
