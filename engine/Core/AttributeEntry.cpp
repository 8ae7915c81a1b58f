#include "engine/Core/AttributeEntry.h"

#include "engine/Core/Object.h"
#include "engine/Core/VariableView.h"

namespace vl::core
{
	namespace
	{
		// An object kind that is not registered has no operations to build a
		// default with: its default is zero-filled.
		Variable* makeDefault(TypeId type)
		{
			if (type.GetType() == VariableType::Object && !ObjectMethodTable::IsRegistered(type.GetId()))
				return new Variable(type, InitializeToZero);
			return new Variable(type);
		}
	}

	BaseAttributeEntry::TypeParam::TypeParam(TypeId type) : m_pDefault(makeDefault(type)) {}

	BaseAttributeEntry::TypeParam::TypeParam(Variable&& value) : m_pDefault(new Variable(std::move(value))) {}

	BaseAttributeEntry::TypeParam::TypeParam(ConstVariableView value) : m_pDefault(new Variable(value)) {}

	BaseAttributeEntry::BaseAttributeEntry(const BaseAttributeEntry& other) : m_name(other.m_name), m_pDefault(nullptr)
	{
		const TypeId type = other.GetTypeId();
		if (type.GetType() == VariableType::Object && !ObjectMethodTable::IsRegistered(type.GetId()))
			m_pDefault = new Variable(type, InitializeToZero);
		else
			m_pDefault = new Variable(*other.m_pDefault);
	}

	BaseAttributeEntry& BaseAttributeEntry::operator=(BaseAttributeEntry&& other) noexcept
	{
		if (this != &other)
		{
			delete m_pDefault;
			m_pDefault = other.m_pDefault;
			other.m_pDefault = nullptr;
			m_name = std::move(other.m_name);
		}
		return *this;
	}

	BaseAttributeEntry& BaseAttributeEntry::operator=(const BaseAttributeEntry& other)
	{
		if (this != &other)
		{
			Variable* copy = new Variable(*other.m_pDefault);
			delete m_pDefault;
			m_pDefault = copy;
			m_name = other.m_name;
		}
		return *this;
	}

	ConstVariableView BaseAttributeEntry::GetDefault() const noexcept { return m_pDefault->ToView(); }

	bool BaseAttributeEntry::IsDefault(ConstVariableView value) const { return m_pDefault->AreValuesEqual(value); }

	bool operator==(const BaseAttributeEntry& a, const BaseAttributeEntry& b)
	{
		return a.m_name == b.m_name && *a.m_pDefault == b.m_pDefault->ToView();
	}
}
