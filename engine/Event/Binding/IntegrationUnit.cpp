#include "engine/Event/Binding/IntegrationUnit.h"

#include "engine/Core/MapKeyError.h"
#include "engine/Event/Integration/EventSceneSystem.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/RuntimeVariable.h"

#include <utility>

namespace vl::event
{
	IntegrationUnit::IntegrationUnit(const IntegrationUnit& other) : BaseIntegrationUnit(other)
	{
		if (other.m_pDetails)
		{
			Details& details = GetDetails();
			details.variables = other.m_pDetails->variables;
			details.pSystem = other.m_pDetails->pSystem;
		}
	}

	IntegrationUnit::IntegrationUnit(IntegrationUnit&& other) noexcept
		: BaseIntegrationUnit(std::move(other)), m_pDetails(std::move(other.m_pDetails))
	{
	}

	IntegrationUnit& IntegrationUnit::operator=(const IntegrationUnit& other)
	{
		if (this == &other)
			return *this;
		// The registration must not outlive the object the base deletes.
		UnInit();
		BaseIntegrationUnit::operator=(other);
		if (other.m_pDetails)
			GetDetails() = *other.m_pDetails;
		else
			m_pDetails = nullptr;
		return *this;
	}

	IntegrationUnit& IntegrationUnit::operator=(IntegrationUnit&& other) noexcept
	{
		if (this == &other)
			return *this;
		UnInit();
		BaseIntegrationUnit::operator=(std::move(other));
		m_pDetails = std::move(other.m_pDetails);
		return *this;
	}

	IntegrationUnit::Details& IntegrationUnit::GetDetails()
	{
		if (!m_pDetails)
			m_pDetails = sys::makePointer<Details>();
		return *m_pDetails;
	}

	void IntegrationUnit::Init(std::u16string&& name, std::u16string&& key, const core::Object& owner, EventSceneSystem& system, bool flag)
	{
		Init(std::move(name), std::move(key), owner, system, flag, GetConstructor(0));
	}

	void IntegrationUnit::Init(std::u16string&& name, std::u16string&& key, const core::Object& owner, EventSceneSystem& system, bool flag,
		const char* constructor)
	{
		UnInit();
		Details& details = GetDetails();
		CreateObject(owner, system.GetContext(), constructor);
		details.pSystem = &system;
		details.key = std::move(key);
		details.name = std::move(name);
		system.AddInstance(details.name, details.key, GetObject(), flag);
	}

	void IntegrationUnit::UnInit() noexcept
	{
		if (!IsInitialized())
			return;
		if (m_pDetails && m_pDetails->pSystem)
		{
			m_pDetails->pSystem->RemoveInstance(m_pDetails->name, m_pDetails->key, GetObject());
			m_pDetails->pSystem = nullptr;
		}
		BaseIntegrationUnit::UnInit();
	}

	void IntegrationUnit::AddVariable(const Variable& variable) { AddVariable(variable.GetName(), variable.GetVariable()); }

	void IntegrationUnit::AddVariable(sys::WStringView name, core::ConstVariableView value)
	{
		VariableTable& variables = GetDetails().variables;
		if (!variables.contains(name))
			variables.emplace(name.ToString(), core::Variable(value));
	}

	const core::Variable& IntegrationUnit::TableValue(sys::WStringView name) const
	{
		if (!m_pDetails)
			core::impl::throwInvalidMapKey();
		const auto found = m_pDetails->variables.find(name);
		if (found == m_pDetails->variables.end())
			core::impl::throwInvalidMapKey();
		return found->second;
	}

	core::ConstVariableView IntegrationUnit::GetVariable(const Variable& variable) const
	{
		if (IsInitialized())
			return BaseIntegrationUnit::GetVariable(variable);
		return TableValue(variable.GetName()).ToView();
	}

	core::VariableView IntegrationUnit::GetVariableReference(const Variable& variable)
	{
		if (IsInitialized())
			return BaseIntegrationUnit::GetVariableReference(variable);
		return const_cast<core::Variable&>(TableValue(variable.GetName())).ToView();
	}

	void IntegrationUnit::SetVariable(const Variable& variable, core::ConstVariableView value)
	{
		if (IsInitialized())
		{
			BaseIntegrationUnit::SetVariable(variable, value);
			return;
		}
		VariableTable& variables = GetDetails().variables;
		const auto found = variables.find(variable.GetName());
		if (found == variables.end())
			variables.emplace(variable.GetName().ToString(), core::Variable(value));
		else
			found->second = core::Variable(value);
	}

	core::ConstVariableView IntegrationUnit::GetVariableDefault(const RuntimeInstanceVariable& variable) const
	{
		if (variable.IsExposed())
			return TableValue(variable.GetObjectName()).ToView();
		return variable.GetVariable();
	}

	core::ConstVariableView IntegrationUnit::GetVariableReflect(const RuntimeInstanceVariable& variable) const
	{
		return TableValue(variable.GetObjectName()).ToView();
	}

	void IntegrationUnit::SetInstance(const Instance& instance)
	{
		if (TryGetInstance() == &instance)
			return;
		BaseIntegrationUnit::SetInstance(instance);
		RefreshVariables();
	}

	void IntegrationUnit::RefreshVariables()
	{
		const Instance& instance = GetInstance();
		if (m_pDetails)
		{
			VariableTable& variables = m_pDetails->variables;
			for (auto it = variables.begin(); it != variables.end();)
			{
				if (const Variable* variable = instance.GetVariable(it->first))
				{
					it->second.ConvertToType(variable->GetTypeId());
					++it;
				}
				else
					it = variables.erase(it);
			}
		}
		for (const Variable* variable : instance.EnumDefaultVariables())
			AddVariable(*variable);
	}
}
