#include "engine/Event/Model/LocalVariable.h"

#include "engine/Core/VariableView.h"

namespace vl::event
{
	LocalVariable::LocalVariable(std::u16string name, core::Variable value, const Method& method) noexcept
		: m_value(std::move(value)), m_name(std::move(name)), m_pMethod(&method)
	{
	}

	LocalVariable::LocalVariable(std::u16string name, core::TypeId type, const Method& method)
		: m_value(type), m_name(std::move(name)), m_pMethod(&method)
	{
	}

	LocalVariable::LocalVariable(const LocalVariable& other, const Method& method)
		: m_value(other.m_value), m_name(other.m_name), m_pMethod(&method)
	{
	}

	core::VariableView LocalVariable::GetVariable() noexcept { return m_value.ToView(); }
	core::ConstVariableView LocalVariable::GetVariable() const noexcept { return m_value.ToView(); }

	void LocalVariable::SetName(std::u16string name)
	{
		m_name = std::move(name);
		changed.Emit();
	}

	void LocalVariable::SetType(core::TypeId type)
	{
		if (m_value.GetTypeId() == type)
			return;
		m_value.ConvertToType(type);
		changed.Emit();
	}

	void LocalVariable::SetValue(core::ConstVariableView value) { m_value.SetValue(value); }
}
