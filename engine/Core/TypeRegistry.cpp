#include "engine/Core/TypeRegistry.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/StructRegistry.h"
#include "sdk/System/Format.h"

namespace vl::core
{
	namespace
	{
		template <class Kind>
		constexpr VariableType kindOf() noexcept
		{
			if constexpr (std::is_same_v<Kind, Object>)
				return VariableType::Object;
			else if constexpr (std::is_same_v<Kind, Enum>)
				return VariableType::Enum;
			else
				return VariableType::Struct;
		}
	}

	template <class Kind>
	typename TypeRegistry<Kind>::Table& TypeRegistry<Kind>::Types()
	{
		static Table s_mTypes;
		return s_mTypes;
	}

	template <class Kind>
	std::uint8_t TypeRegistry<Kind>::GetType(sys::WStringView name)
	{
		const Table& table = Types();
		const auto found = table.find(name);
		return found != table.end() ? found->second : NO_SPECIFIC_TYPE;
	}

	template <class Kind>
	sys::WStringView TypeRegistry<Kind>::GetName(std::uint8_t index)
	{
		for (const auto& [name, type] : Types())
			if (type == index)
				return name;
		return {};
	}

	template <class Kind>
	const typename TypeRegistry<Kind>::Table& TypeRegistry<Kind>::GetRegisteredTypes()
	{
		return Types();
	}

	template <class Kind>
	void TypeRegistry<Kind>::RegisterImplementation(sys::WStringView name, std::uint8_t index)
	{
		Types().try_emplace(name.ToString(), index);
		BaseTypeRegistry::RegisterType(name.ToString(), TypeId(kindOf<Kind>(), index));
	}

	template class TypeRegistry<Object>;
	template class TypeRegistry<Enum>;
	template class TypeRegistry<Struct>;

	sys::StringView Registry::GetIdentifier() const noexcept
	{
		switch (m_kind)
		{
		case VariableType::Object:
			return "object";
		case VariableType::Enum:
			return "enum";
		default:
			return "struct";
		}
	}

	const sys::HashMap<std::u16string, std::uint8_t>& Registry::GetRegisteredTypes() const
	{
		switch (m_kind)
		{
		case VariableType::Object:
			return TypeRegistry<Object>::GetRegisteredTypes();
		case VariableType::Enum:
			return TypeRegistry<Enum>::GetRegisteredTypes();
		default:
			return TypeRegistry<Struct>::GetRegisteredTypes();
		}
	}

	std::uint8_t Registry::GetType(sys::WStringView name) const
	{
		switch (m_kind)
		{
		case VariableType::Object:
			return TypeRegistry<Object>::GetType(name);
		case VariableType::Enum:
			return TypeRegistry<Enum>::GetType(name);
		default:
			return TypeRegistry<Struct>::GetType(name);
		}
	}

	sys::WStringView Registry::GetName(std::uint8_t index) const
	{
		switch (m_kind)
		{
		case VariableType::Object:
			return TypeRegistry<Object>::GetName(index);
		case VariableType::Enum:
			return TypeRegistry<Enum>::GetName(index);
		default:
			return StructRegistry::GetName(index);
		}
	}

	std::u16string Registry::GetDisplayName(SpecificType type) const
	{
		switch (m_kind)
		{
		case VariableType::Object:
		{
			if (type.GetId() == NO_SPECIFIC_TYPE)
				return u"Object";
			const sys::WStringView name = TypeRegistry<Object>::GetName(type.GetId());
			if (!type.HasSubType())
				return name.ToString();
			return sys::format(u"{} ({})", name, ObjectRegistry::GetSubTypeDisplayName(type));
		}
		case VariableType::Enum:
			return TypeRegistry<Enum>::GetName(type.GetId()).ToString();
		default:
			return StructRegistry::GetName(type.GetId()).ToString();
		}
	}
}
