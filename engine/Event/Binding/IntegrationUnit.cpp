#include "engine/Event/Binding/IntegrationUnit.h"

#include "engine/Core/MapKeyError.h"
#include "engine/Event/Integration/EventSceneSystem.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/RuntimeVariable.h"

#include <utility>

namespace vl::event
{
	IntegrationUnit::IntegrationUnit(const IntegrationUnit& other)
		: BaseIntegrationUnit(other), m_mVariables(other.m_mVariables), m_pSystem(other.m_pSystem)
	{
	}

	IntegrationUnit::IntegrationUnit(IntegrationUnit&& other) noexcept
		: BaseIntegrationUnit(std::move(other)),
		  m_mVariables(std::move(other.m_mVariables)),
		  m_pSystem(std::exchange(other.m_pSystem, nullptr)),
		  m_name(std::move(other.m_name)),
		  m_key(std::move(other.m_key))
	{
	}

	IntegrationUnit& IntegrationUnit::operator=(const IntegrationUnit& other)
	{
		if (this == &other)
			return *this;
		// The registration must not outlive the object the base deletes.
		UnInit();
		BaseIntegrationUnit::operator=(other);
		m_key = other.m_key;
		m_name = other.m_name;
		m_pSystem = other.m_pSystem;
		m_mVariables = other.m_mVariables;
		return *this;
	}

	IntegrationUnit& IntegrationUnit::operator=(IntegrationUnit&& other) noexcept
	{
		if (this == &other)
			return *this;
		UnInit();
		BaseIntegrationUnit::operator=(std::move(other));
		m_key = std::move(other.m_key);
		m_name = std::move(other.m_name);
		m_pSystem = std::exchange(other.m_pSystem, nullptr);
		m_mVariables = std::move(other.m_mVariables);
		return *this;
	}

	void IntegrationUnit::Init(std::u16string&& name, std::u16string&& key, const core::Object& owner, EventSceneSystem& system, bool flag)
	{
		Init(std::move(name), std::move(key), owner, system, flag, GetConstructor(0));
	}

	void IntegrationUnit::Init(std::u16string&& name, std::u16string&& key, const core::Object& owner, EventSceneSystem& system, bool flag,
		const char* constructor)
	{
		UnInit();
		CreateObject(owner, system.GetContext(), constructor);
		m_pSystem = &system;
		m_key = std::move(key);
		m_name = std::move(name);
		system.AddInstance(m_name, m_key, GetObject(), flag);
	}

	void IntegrationUnit::UnInit() noexcept
	{
		if (!IsInitialized())
			return;
		if (m_pSystem)
			m_pSystem->RemoveInstance(m_name, m_key, GetObject());
		m_pSystem = nullptr;
		BaseIntegrationUnit::UnInit();
	}

	void IntegrationUnit::AddVariable(const Variable& variable) { AddVariable(variable.GetName(), variable.GetVariable()); }

	void IntegrationUnit::AddVariable(sys::WStringView name, core::ConstVariableView value)
	{
		if (!m_mVariables.contains(name))
			m_mVariables.emplace(name.ToString(), core::Variable(value));
	}

	const core::Variable& IntegrationUnit::TableValue(sys::WStringView name) const
	{
		const auto found = m_mVariables.find(name);
		if (found == m_mVariables.end())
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
		const auto found = m_mVariables.find(variable.GetName());
		if (found == m_mVariables.end())
			m_mVariables.emplace(variable.GetName().ToString(), core::Variable(value));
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
		for (auto it = m_mVariables.begin(); it != m_mVariables.end();)
		{
			if (const Variable* variable = instance.GetVariable(it->first))
			{
				it->second.ConvertToType(variable->GetTypeId());
				++it;
			}
			else
				it = m_mVariables.erase(it);
		}
		for (const Variable* variable : instance.EnumDefaultVariables())
			AddVariable(*variable);
	}
}
