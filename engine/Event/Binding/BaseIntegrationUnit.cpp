#include "engine/Event/Binding/BaseIntegrationUnit.h"

#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeVariable.h"

namespace vl::event
{
	namespace
	{
		const RuntimeInstanceVariable& instanceVariableOf(const Variable& variable) noexcept
		{
			return *static_cast<const RuntimeInstanceVariable*>(variable.TryGetRuntime());
		}
	}

	BaseIntegrationUnit& BaseIntegrationUnit::operator=(const BaseIntegrationUnit& other) noexcept
	{
		m_pObject = nullptr;
		m_pInstance = other.m_pInstance;
		return *this;
	}

	const RuntimeInstance& BaseIntegrationUnit::GetRuntimeInstance() const noexcept { return m_pInstance->GetRuntime(); }

	const char* BaseIntegrationUnit::GetConstructor(std::uint8_t index) const noexcept
	{
		return reinterpret_cast<const char*>(GetRuntimeInstance().GetConstructorAddress(index));
	}

	void BaseIntegrationUnit::CreateObject(const core::Object& owner, const game::SceneContext& context)
	{
		CreateObject(owner, context, GetConstructor(0));
	}

	void BaseIntegrationUnit::CreateObject(const core::Object& owner, const game::SceneContext& context, const char* constructor)
	{
		m_pObject = nullptr;
		m_pObject = RuntimeInstanceObject::CreateObject(GetRuntimeInstance(), owner, context,
			reinterpret_cast<CodeEntry>(const_cast<char*>(constructor)));
	}

	void BaseIntegrationUnit::Finalize()
	{
		if (m_pObject)
			m_pObject->Finalize();
	}

	bool BaseIntegrationUnit::Run(float dt)
	{
		if (!m_pObject)
			return false;
		m_pObject->Run(dt);
		return true;
	}

	void BaseIntegrationUnit::Recreate(const char* constructor)
	{
		m_pObject->Recreate(reinterpret_cast<CodeEntry>(const_cast<char*>(constructor)));
	}

	void BaseIntegrationUnit::FireCustom(const RuntimeCustomTrigger& trigger) const
	{
		trigger.CallDirect(m_pObject.Get(), 0.0f, sys::ArrayView<void* const, std::uint8_t>());
	}

	bool BaseIntegrationUnit::IsCustomTriggerActive(const RuntimeCustomTrigger& trigger) const { return trigger.IsActive(*m_pObject); }

	const RuntimeCustomTrigger* BaseIntegrationUnit::GetCustomTriggerRuntime(sys::WStringView name) const noexcept
	{
		const auto& triggers = m_pInstance->GetCustomTrigger();
		const auto found = triggers.find(name);
		return found == triggers.end() ? nullptr : static_cast<const RuntimeCustomTrigger*>(found->second->TryGetRuntime());
	}

	const RuntimeMethod* BaseIntegrationUnit::GetMethodRuntime(sys::WStringView name) const noexcept
	{
		const Method* method = m_pInstance->GetMethodSafe(name);
		return method ? method->TryGetRuntime() : nullptr;
	}

	const RuntimeInstanceVariable* BaseIntegrationUnit::GetVariableRuntime(sys::WStringView name) const noexcept
	{
		const Variable* variable = m_pInstance->GetVariable(name);
		return variable && !variable->IsStatic() ? &instanceVariableOf(*variable) : nullptr;
	}

	const RuntimeVariable* BaseIntegrationUnit::GetVariableRuntimeEx(sys::WStringView name) const noexcept
	{
		const Variable* variable = m_pInstance->GetVariable(name);
		return variable ? static_cast<const RuntimeVariable*>(variable->TryGetRuntime()) : nullptr;
	}

	core::ConstVariableView BaseIntegrationUnit::GetVariable(const Variable& variable) const noexcept
	{
		return static_cast<const RuntimeInstanceObject&>(*m_pObject).GetVariable(instanceVariableOf(variable));
	}

	core::VariableView BaseIntegrationUnit::GetVariableReference(const Variable& variable) noexcept
	{
		return m_pObject->GetVariable(instanceVariableOf(variable));
	}

	void BaseIntegrationUnit::SetVariable(const Variable& variable, core::ConstVariableView value)
	{
		m_pObject->SetVariable(instanceVariableOf(variable), value);
	}
}
