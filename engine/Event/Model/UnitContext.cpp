#include "engine/Event/Model/UnitContext.h"

#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Method.h"

namespace vl::event
{
	UnitContext::UnitContext(const Instance& instance, bool isStatic) noexcept
		: m_pInstance(&instance), m_pUnit(&instance.GetExecutionUnit(isStatic)), m_type(ContextType::Main), m_isStatic(isStatic)
	{
	}

	UnitContext::UnitContext(const Method& method) noexcept
		: m_pInstance(&method.GetInstance()), m_pUnit(&method.GetExecutionUnit()), m_pMember(&method), m_type(ContextType::Method),
		  m_isStatic(method.IsStatic()), m_isConst(method.IsConst())
	{
	}

	UnitContext::UnitContext(const Macro& macro) noexcept
		: m_pInstance(&macro.GetInstance()), m_pUnit(&macro.GetExecutionUnit()), m_pMember(&macro), m_type(ContextType::Macro),
		  m_isStatic(macro.IsStatic()), m_isConst(macro.IsConst())
	{
	}

	UnitContext UnitContext::FromBaseMethod(const BaseMethod& member) noexcept
	{
		if (member.GetObjectType() == ObjectType::Method)
			return UnitContext(static_cast<const Method&>(member));
		return UnitContext(static_cast<const Macro&>(member));
	}

	void UnitContext::Refresh() noexcept
	{
		if (!m_pMember)
			return;
		m_isConst = m_pMember->IsConst();
		m_isStatic = m_pMember->IsStatic();
	}

	const Method& UnitContext::GetMethod() const noexcept { return static_cast<const Method&>(*m_pMember); }
	const Macro& UnitContext::GetMacro() const noexcept { return static_cast<const Macro&>(*m_pMember); }

	const Method* UnitContext::GetMethodSafe() const noexcept
	{
		return m_type == ContextType::Method ? static_cast<const Method*>(m_pMember) : nullptr;
	}

	const Macro* UnitContext::GetMacroSafe() const noexcept
	{
		return m_type == ContextType::Macro ? static_cast<const Macro*>(m_pMember) : nullptr;
	}

	bool UnitContext::IsSameMethod(const Method& method) const noexcept { return IsMethod() && m_pMember == &method; }
	bool UnitContext::IsSameMacro(const Macro& macro) const noexcept { return IsMacro() && m_pMember == &macro; }

	sys::WStringView UnitContext::GetInstanceName() const noexcept { return m_pInstance->GetName(); }
	sys::WStringView UnitContext::GetBlockName() const noexcept { return m_pInstance->GetBlockName(); }
	core::SpecificType UnitContext::GetOwnerType() const noexcept { return m_pInstance->GetOwnerType(); }
	sys::WStringView UnitContext::GetMethodNameSafe() const noexcept { return m_pMember ? m_pMember->GetName() : sys::WStringView(); }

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
		const sys::WStringView memberName = GetMethodNameSafe();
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

	FullScope UnitContext::MakeFullScope(sys::WStringView name) const noexcept { return m_pInstance->MakeFullScope(name); }

	EvaluationContext UnitContext::MakeEvaluationContext(const Command& command, const core::BaseContext& context) const noexcept
	{
		return EvaluationContext(command, *this, context);
	}

	EvaluationContext UnitContext::MakeEvaluationContext(const Declaration& declaration, const core::BaseContext& context) const noexcept
	{
		return EvaluationContext(declaration, *this, context);
	}
}
