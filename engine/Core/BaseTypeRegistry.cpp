#include "engine/Core/BaseTypeRegistry.h"

#include "sdk/System/HashMap.h"

namespace vl::core
{
	namespace
	{
		struct TypeNames
		{
			sys::HashMap<std::u16string, TypeId> m_mTypeIdsFromString;
			// Views of the keys of the first map (node keys do not move).
			sys::HashMap<TypeId, sys::WStringView> m_mTypeIdToStrings;
		};

		TypeNames& names()
		{
			static TypeNames s_names;
			return s_names;
		}

		constexpr sys::WStringView UNKNOWN_TYPE = u"<UNKNOWN_TYPE>";
	}

	sys::WStringView TypeId::ToString() const { return BaseTypeRegistry::TypeIdToString(*this); }

	void BaseTypeRegistry::RegisterType(std::u16string name, TypeId type)
	{
		AddTypeId(type.AsArray(), name + u"|Array");
		AddTypeId(type, std::move(name));
	}

	void BaseTypeRegistry::UnregisterType(TypeId type)
	{
		RemoveTypeId(type);
		RemoveTypeId(type.AsArray());
	}

	TypeId BaseTypeRegistry::TypeIdFromString(sys::WStringView name)
	{
		const auto& map = names().m_mTypeIdsFromString;
		const auto found = map.find(name);
		return found != map.end() ? found->second : TypeId::Empty();
	}

	sys::WStringView BaseTypeRegistry::TypeIdToString(TypeId type)
	{
		const auto& map = names().m_mTypeIdToStrings;
		const auto found = map.find(type);
		return found != map.end() ? found->second : UNKNOWN_TYPE;
	}

	void BaseTypeRegistry::AddTypeId(TypeId type, std::u16string name)
	{
		TypeNames& table = names();
		const auto stored = table.m_mTypeIdsFromString.try_emplace(std::move(name), type).first;
		table.m_mTypeIdToStrings.try_emplace(type, sys::WStringView(stored->first));
	}

	void BaseTypeRegistry::RemoveTypeId(TypeId type)
	{
		TypeNames& table = names();
		const auto found = table.m_mTypeIdToStrings.find(type);
		if (found == table.m_mTypeIdToStrings.end())
			return;
		// The name goes only with the identifier it names: another identifier
		// registered under an existing name keeps a view of that name.
		const auto name = table.m_mTypeIdsFromString.find(found->second);
		table.m_mTypeIdToStrings.erase(found);
		if (name != table.m_mTypeIdsFromString.end() && name->second == type)
		{
			std::erase_if(table.m_mTypeIdToStrings, [&name](const auto& entry) { return entry.second.Data() == name->first.data(); });
			table.m_mTypeIdsFromString.erase(name);
		}
	}

	void BaseTypeRegistry::RemoveTypeId(sys::WStringView name)
	{
		TypeNames& table = names();
		const auto found = table.m_mTypeIdsFromString.find(name);
		if (found == table.m_mTypeIdsFromString.end())
			return;
		std::erase_if(table.m_mTypeIdToStrings, [&found](const auto& entry) { return entry.second.Data() == found->first.data(); });
		table.m_mTypeIdsFromString.erase(found);
	}
}
