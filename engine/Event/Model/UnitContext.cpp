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

	bool UnitContext::BelongsToInstance(const Instance& owner, Visibility visibility, bool foreign) const noexcept
	{
		if (&owner == m_pInstance)
			return true;
		if (owner.IsBaseOf(*m_pInstance))
			return visibility != Visibility::Private;
		return foreign && visibility == Visibility::Public;
	}

	bool UnitContext::CanAdd(bool isConst, bool isStatic, const Instance& owner, Visibility visibility, bool foreign) const noexcept
	{
		if (!IsStateCompatible(isConst, isStatic) || !BelongsToInstance(owner, visibility, foreign))
			return false;
		return !(foreign && visibility == Visibility::Public && owner.GetBlockName() == u"Game" && m_pInstance->GetBlockName() == u"Scene");
	}

	std::u16string UnitContext::GetScope() const
	{
		const sys::WStringView className = m_pInstance->GetName();
		const sys::WStringView memberName = m_pMember ? m_pMember->GetName() : sys::WStringView();
		std::u16string scope;
		scope.reserve(className.Size() + (memberName.IsEmpty() ? 0 : 2 + memberName.Size()));
		scope.append(className.Data(), className.Size());
		if (!memberName.IsEmpty())
		{
			scope += u"::";
			scope.append(memberName.Data(), memberName.Size());
		}
		return scope;
	}

	FullScopeResult UnitContext::GetFullScope() const { return FullScopeResult(m_pInstance->GetScopeBlock(), GetScope()); }
}
