#pragma once
// The getter and setter node types of a script class's variable. Each comes
// in a plain form, used inside the owning class on the calling object (or
// the static section), and an intercom form named "{class}::Get{name}" that
// other classes use: it takes the target object as its first input unless
// the variable is static. A static variable has no plain form, a const
// variable no setter.

#include "engine/Event/Model/InstanceEntries.h"

#include "sdk/System/FunctionRef.h"

#include <string>

namespace vl::event
{
	class CompilationCallContext;
	class TargetLocation;
	struct ReturnTarget;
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
		void OnCompile(CompilationContext& context) const override;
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
		void OnCompile(CompilationContext& context) const override;
	};

	// "Get{name}", and "{class}::Get{name}" when qualified.
	std::u16string makeVariableGetterName(const Variable& variable, bool qualified);
	std::u16string makeVariableSetterName(const Variable& variable, bool qualified);

	namespace impl
	{
		// Where the linked variable lives: its section slot when static, else
		// a field of the current object, or of the object on the script stack
		// (an indirect location) for the intercom form. std::logic_error for
		// a variable without its linked record.
		TargetLocation variableLocation(const Variable& variable, bool intercom);
		// The value at the location into the target of return 0 (none: the
		// value is not read). An indirect location takes the object on top of
		// the script stack, and a null object gives the type's default.
		void writeVariableGetter(CompilationCallContext& call, core::TypeId type, const TargetLocation& location,
			const std::optional<ReturnTarget>& target);
		// The value pushed by pushValue into the variable, then the execution
		// output. An indirect location takes the object on top of the script
		// stack: the value is pushed above it once the object is known not to
		// be null (the store pops the value, then the address), and a null
		// object skips the store.
		void writeVariableSetter(CompilationCallContext& call, core::TypeId type, const TargetLocation& location,
			sys::FunctionRef<void()> pushValue);
	}
}
