#pragma once
// The getter and setter node types of a script class's variable. Each comes
// in a plain form, used inside the owning class on the calling object (or
// the static section), and an intercom form named "{class}::Get{name}" that
// other classes use: it takes the target object as its first input unless
// the variable is static. A static variable has no plain form, a const
// variable no setter.

#include "engine/Event/Model/InstanceEntries.h"

#include <string>

namespace vl::event
{
	class Variable;

	class BaseVariableCallEntry : public BaseInstanceObjectRegistryEntry
	{
	public:
		const Variable& GetVariable() const noexcept;
		bool IsIntercom() const noexcept { return m_intercom; }
		bool IsConstEntry() const noexcept { return m_const; }
		void SetIsConst(bool isConst) noexcept { m_const = isConst; }
		void MarkPrivate() noexcept { m_private = true; }

		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;
		bool CheckHasInstanceAttribute() const override;
		InstanceOperationType QueryInstanceOperationType() const override;
		// "Get: Health", and for the intercom form "Set: Health (Class)" or "Get: Health (Static)".
		std::u16string QueryDisplayName() const override;
		// Node lists show the intercom form and the plain form of a non-static variable.
		bool QueryCanShow() const override;

	protected:
		BaseVariableCallEntry(TargetType targetType, Variable& variable, sys::WStringView prefix, bool intercom, bool isConst);

		// The owner attribute for the intercom form of a non-static variable, then the further attributes.
		Declaration::Attributes MakeCallAttributes(Declaration::Attributes further) const;
		virtual bool QueryCanShowEntry() const { return true; }

	private:
		bool m_intercom;
		bool m_const;
		bool m_private = false;
		sys::WStringView m_prefix;
	};

	class VariableGetterEntry final : public BaseVariableCallEntry
	{
	public:
		VariableGetterEntry(Variable& variable, bool intercom);

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
	};

	class VariableSetterEntry final : public BaseVariableCallEntry
	{
	public:
		VariableSetterEntry(Variable& variable, bool intercom);

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		// A setter left in a graph after its variable became const.
		void OnCheckCustomCompileErrors(CompilationErrorContext& context) const override;
		bool QueryCanShowEntry() const override;
	};

	// "Get{name}", and "{class}::Get{name}" when qualified.
	std::u16string makeVariableGetterName(const Variable& variable, bool qualified);
	std::u16string makeVariableSetterName(const Variable& variable, bool qualified);
}
