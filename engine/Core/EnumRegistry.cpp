#include "engine/Core/EnumRegistry.h"

#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Vector.h"

#include <string>

namespace vl::core
{
	namespace
	{
		struct EnumTables
		{
			sys::HashMap<std::uint8_t, sys::HashMap<std::u16string, std::int32_t>> m_mEnumValues;
			sys::HashMap<std::uint8_t, sys::Vector<Enum, std::uint8_t>> m_mDefaults;
		};

		EnumTables& tables()
		{
			static EnumTables s_tables;
			return s_tables;
		}

		bool isNumberText(sys::WStringView name) noexcept
		{
			for (const char16_t ch : name)
				if (!((ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u'f'))
					return false;
			return true;
		}
	}

	void Enum::ApplyToVariable(const VariableView& view) const
	{
		impl::writeEnumValue(view.GetDataPointer(), m_value, EnumMethodTable::GetMethods(view.GetObjectType()).m_size);
	}

	ConstVariableView Enum::ToView() const noexcept
	{
		return ConstVariableView(&m_value, TypeId(VariableType::Enum, m_type));
	}

	Enum EnumRegistry::GetEnumValue(std::uint8_t type, sys::WStringView name)
	{
		const auto& values = tables().m_mEnumValues.at(type);
		if (const auto found = values.find(name); found != values.end())
			return Enum(found->second, type);
		if (isNumberText(name))
		{
			const std::int32_t number = name.ToInteger<std::int32_t>();
			for (const auto& [valueName, value] : values)
				if (value == number)
					return Enum(value, type);
		}
		return Enum(0, type);
	}

	sys::WStringView EnumRegistry::GetEnumValueName(const Enum& value)
	{
		const auto& map = tables().m_mEnumValues;
		const auto values = map.find(value.GetType());
		if (values == map.end())
			return {};
		for (const auto& [name, number] : values->second)
			if (number == value.ToInt())
				return name;
		return {};
	}

	sys::ArrayView<const Enum, std::uint8_t> EnumRegistry::GetEnumValues(std::uint8_t type)
	{
		const auto& values = tables().m_mDefaults.at(type);
		return sys::ArrayView<const Enum, std::uint8_t>(values.Data(), values.Size());
	}

	Enum EnumRegistry::GetFirstValue(std::uint8_t type)
	{
		const auto& map = tables().m_mDefaults;
		const auto values = map.find(type);
		if (values == map.end() || values->second.IsEmpty())
			return Enum(0, type);
		return values->second.Front();
	}

	std::uint8_t EnumRegistry::RegisterRuntimeEnum(sys::WStringView name, std::uint8_t size)
	{
		const std::uint8_t type = TypeSupplier<Enum, std::uint8_t>::GenerateNextTypeId();
		RegisterEnumType(type, name, size);
		return type;
	}

	void EnumRegistry::RegisterRuntimeEnumValue(sys::WStringView enumName, std::int32_t value, sys::WStringView valueName)
	{
		RegisterEnumValue(TypeRegistry<Enum>::GetType(enumName), value, valueName);
	}

	void EnumRegistry::RegisterEnumType(std::uint8_t type, sys::WStringView name, std::uint8_t size)
	{
		EnumMethodTable::AddMethods(type).m_size = size;
		TypeRegistry<Enum>::RegisterImplementation(name, type);
		tables().m_mEnumValues.try_emplace(type);
	}

	void EnumRegistry::RegisterEnumValue(std::uint8_t type, std::int32_t value, sys::WStringView name)
	{
		EnumTables& table = tables();
		table.m_mEnumValues.at(type).try_emplace(name.ToString(), value);
		table.m_mDefaults[type].EmplaceBack(value, type);
	}
}
