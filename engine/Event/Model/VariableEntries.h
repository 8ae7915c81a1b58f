#pragma once
// The getter and setter node types of a script class's variable. Each comes
// in a plain form, used inside the owning class on the calling object (or
// the static section), and an intercom form named "{class}::Get{name}" that
// other classes use: it takes the target object as its first input unless
// the variable is static. A static variable has no plain form, a const
// variable no setter.

#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Nodes/VariableNodes.h"

#include <string>

namespace vl::event
{
	class Variable;
	enum class Visibility : std::uint8_t;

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
		// Who may see the node: the variable's visibility (a getter's may differ).
		virtual Visibility QueryVisibility() const;

	private:
		bool m_intercom;
		bool m_const;
		bool m_private = false;
		sys::WStringView m_prefix;
	};

	class VariableGetterEntry final : public BaseVariableGetterRegistryEntry<BaseVariableCallEntry>
	{
	public:
		VariableGetterEntry(Variable& variable, bool intercom);

		// A static const variable's value; empty for any other variable.
		core::ConstVariableView QueryConstantValue(const BaseCompilationContext& context) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		Visibility QueryVisibility() const override;
		void OnEvaluateConstexpr(ConstexprEvaluationContext& context) const override;
		void CompileLoadValue(BaseCompilationCallContext& call, bool asReference) const override;
	};

	class VariableSetterEntry final : public BaseVariableSetterRegistryEntry<BaseVariableCallEntry>
	{
	public:
		VariableSetterEntry(Variable& variable, bool intercom);

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		// A setter left in a graph after its variable became const.
		void OnCheckCustomCompileErrorsVariable(CompilationErrorContext& context) const override;
		bool QueryCanShowEntry() const override;
		core::ConstVariableView QueryDefaultValue() const override;
		VariableSetterTarget QueryTargetKind(CompilationCallContext& call) const override;
		void CompileAccessTarget(CompilationCallContext& call) const override;
		void CompileSaveValue(CompilationCallContext& call, const LocalLocation& local) const override;
		void CompileStoreValue(CompilationCallContext& call) const override;
		// The variable's place as the target input leaves it: the current
		// object when it is the node's own, else the object on the stack.
		TargetLocation QueryLocation(const BaseCompilationCallContext& call) const;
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
		// The location's value onto the script stack, or its address; an
		// indirect location takes the object on top of the stack, which is
		// null-checked where the call asks for it: a null object gives the
		// type's default.
		void writeVariableLoad(BaseCompilationCallContext& call, core::TypeId type, const TargetLocation& location, bool asReference);
	}
}
