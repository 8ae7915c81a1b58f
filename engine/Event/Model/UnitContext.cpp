#include "engine/Event/Model/UnitContext.h"

#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Method.h"

namespace vl::event
{
	UnitContext::UnitContext(const Instance& instance, bool isStatic) noexcept
		: m_pInstance(&instance), m_pUnit(&instance.GetExecutionUnit(isStatic)), m_type(Type::Main), m_isStatic(isStatic)
	{
	}

	UnitContext::UnitContext(const Method& method) noexcept
		: m_pInstance(&method.GetInstance()), m_pUnit(&method.GetExecutionUnit()), m_pMember(&method), m_type(Type::Method),
		  m_isStatic(method.IsStatic()), m_isConst(method.IsConst())
	{
	}

	UnitContext::UnitContext(const Macro& macro) noexcept
		: m_pInstance(&macro.GetInstance()), m_pUnit(&macro.GetExecutionUnit()), m_pMember(&macro), m_type(Type::Macro),
		  m_isStatic(macro.IsStatic()), m_isConst(macro.IsConst())
	{
	}

	const Method* UnitContext::GetMethodSafe() const noexcept
	{
		return m_type == Type::Method ? static_cast<const Method*>(m_pMember) : nullptr;
	}

	const Macro* UnitContext::GetMacro() const noexcept { return m_type == Type::Macro ? static_cast<const Macro*>(m_pMember) : nullptr; }

	std::u16string UnitContext::GetScope() const
	{
		return m_pMember ? m_pMember->GetScope() : m_pInstance->GetName().ToString();
	}

	FullScopeResult UnitContext::GetFullScope() const { return FullScopeResult(m_pInstance->GetScopeBlock(), GetScope()); }
}
