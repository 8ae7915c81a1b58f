#include "engine/Event/Model/VariableEntries.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <stdexcept>

namespace vl::event
{
	namespace
	{
		std::u16string variableCallName(const Variable& variable, const char16_t* pattern, bool qualified)
		{
			std::u16string name = sys::format(pattern, variable.GetName());
			if (qualified)
				return sys::format(u"{}::{}", variable.GetInstance().GetName(), name);
			return name;
		}

		// The target object of an intercom call: the self object of the class's owner type, never null.
		AttributeDeclaration variableOwnerAttribute(const Instance& instance)
		{
			const core::TypeId type = instance.GetOwnerTypeId();
			void* self = core::ObjectRegistry::GetSelfObject(type.GetId());
			return AttributeDeclaration(u"instance", core::BaseAttributeEntry::TypeParam(core::Variable(core::ConstVariableView(&self, type))), false,
				false, false);
		}
	}

	std::u16string makeVariableGetterName(const Variable& variable, bool qualified) { return variableCallName(variable, u"Get{}", qualified); }
	std::u16string makeVariableSetterName(const Variable& variable, bool qualified) { return variableCallName(variable, u"Set{}", qualified); }

	// BaseVariableCallEntry.

	BaseVariableCallEntry::BaseVariableCallEntry(TargetType targetType, Variable& variable, sys::WStringView prefix, bool intercom, bool isConst)
		: BaseInstanceObjectRegistryEntry(targetType, variable), m_intercom(intercom), m_const(isConst), m_prefix(prefix)
	{
	}

	const Variable& BaseVariableCallEntry::GetVariable() const noexcept { return static_cast<const Variable&>(GetObject()); }

	Declaration::Attributes BaseVariableCallEntry::MakeCallAttributes(Declaration::Attributes further) const
	{
		if (!m_intercom || GetVariable().IsStatic())
			return further;
		Declaration::Attributes attributes;
		attributes.EmplaceBack(variableOwnerAttribute(GetInstance()));
		for (AttributeDeclaration& attribute : further)
			attributes.EmplaceBack(std::move(attribute));
		return attributes;
	}

	// The plain form of a static variable has nothing to work on.
	bool BaseVariableCallEntry::CanAdd(const UnitContext& unit) const
	{
		const Variable& variable = GetVariable();
		if (!m_intercom && variable.IsStatic())
			return false;
		return unit.CanAdd(m_const, m_intercom, variable.GetInstance(), QueryVisibility(), m_intercom && !m_private);
	}

	void BaseVariableCallEntry::CheckIsValidAt(ValidityContext& context) const
	{
		const Variable& variable = GetVariable();
		if (!m_intercom && variable.IsStatic())
		{
			context.ReportInvalidCommand(
				sys::format(u"{} '{}' cannot use instance-entry. Conver to class-call instead.", sys::WStringView(u"Variable"), variable.GetName()));
			return;
		}
		if (const RuntimeInstance* owner = variable.GetInstance().TryGetRuntime())
			context.CheckInstanceAccess(m_const, m_intercom, *owner, QueryVisibility(), m_intercom && !m_private);
	}

	bool BaseVariableCallEntry::CheckHasInstanceAttribute() const { return m_intercom && !GetVariable().IsStatic(); }

	InstanceOperationType BaseVariableCallEntry::QueryInstanceOperationType() const
	{
		if (!m_intercom)
			return InstanceOperationType::Static;
		return GetVariable().IsStatic() ? InstanceOperationType::None : InstanceOperationType::LeadingObject;
	}

	std::u16string BaseVariableCallEntry::QueryDisplayName() const
	{
		const Variable& variable = GetVariable();
		if (!m_intercom)
			return sys::format(u"{}: {}", m_prefix, variable.GetName());
		return sys::format(variable.IsStatic() ? u"{}: {} (Static)" : u"{}: {} (Class)", m_prefix, variable.GetName());
	}

	Visibility BaseVariableCallEntry::QueryVisibility() const { return GetVariable().GetVisibility(); }

	bool BaseVariableCallEntry::QueryCanShow() const { return (m_intercom || !GetVariable().IsStatic()) && QueryCanShowEntry(); }

	// VariableGetterEntry.

	// Only the intercom form can be evaluated at compile time: it reads a static const variable's value.
	VariableGetterEntry::VariableGetterEntry(Variable& variable, bool intercom)
		: BaseVariableGetterRegistryEntry<BaseVariableCallEntry>(TargetType::Const, variable, u"Get", intercom, true)
	{
		if (intercom)
			MarkAsConstexpr();
	}

	Declaration VariableGetterEntry::GenerateDeclaration() const
	{
		const Variable& variable = GetVariable();
		std::u16string returnName = variable.GetName().ToString();
		if (variable.IsStatic())
		{
			const FullScopeResult scope = variable.GetFullScope();
			returnName = scope.GetValue().scope.ToString();
		}
		Declaration::Returns returns;
		returns.EmplaceBack(std::move(returnName), variable.GetTypeId(), !variable.IsConst());
		return Declaration::CreateConst(makeVariableGetterName(variable, IsIntercom()), MakeCallAttributes({}), std::move(returns));
	}

	std::optional<std::u16string> VariableGetterEntry::QueryPendingName() const { return makeVariableGetterName(GetVariable(), IsIntercom()); }

	// VariableSetterEntry.

	VariableSetterEntry::VariableSetterEntry(Variable& variable, bool intercom)
		: BaseVariableSetterRegistryEntry<BaseVariableCallEntry>(TargetType::Default, variable, u"Set", intercom, false)
	{
	}

	Declaration VariableSetterEntry::GenerateDeclaration() const
	{
		const Variable& variable = GetVariable();
		Declaration::Attributes value;
		value.EmplaceBack(variable.GetName().ToString(), core::BaseAttributeEntry::TypeParam(variable.GetVariable()), false, false,
			!variable.IsRequired());
		return Declaration::CreateNonConst(makeVariableSetterName(variable, IsIntercom()), MakeCallAttributes(std::move(value)), {});
	}

	std::optional<std::u16string> VariableSetterEntry::QueryPendingName() const { return makeVariableSetterName(GetVariable(), IsIntercom()); }

	void VariableSetterEntry::OnCheckCustomCompileErrorsVariable(CompilationErrorContext& context) const
	{
		const Variable& variable = GetVariable();
		if (variable.IsConst())
			context.ReportCompileError(CompileError::InvalidUseOfConst, sys::format(u"Variable '{}' is const and cannot be set.", variable.GetName()));
	}

	bool VariableSetterEntry::QueryCanShowEntry() const { return !GetVariable().IsConst(); }

	core::ConstVariableView VariableSetterEntry::QueryDefaultValue() const { return GetVariable().GetVariable(); }

	VariableSetterTarget VariableSetterEntry::QueryTargetKind(CompilationCallContext& call) const
	{
		if (!IsIntercom() || GetVariable().IsStatic())
			return VariableSetterTarget::None;
		return call.IsAttributeSelf(0) ? VariableSetterTarget::Self : VariableSetterTarget::Object;
	}

	// Pushes nothing when the target is the node's own object.
	void VariableSetterEntry::CompileAccessTarget(CompilationCallContext& call) const { call.AccessInstanceObjectAttribute(0); }

	TargetLocation VariableSetterEntry::QueryLocation(const BaseCompilationCallContext& call) const
	{
		const TargetLocation location = impl::variableLocation(GetVariable(), IsIntercom());
		if (location.IsIndirect() && call.IsAttributeSelf(0))
			return ThisLocation{std::get<IndirectLocation>(location.GetStorage()).offset};
		return location;
	}

	void VariableSetterEntry::CompileSaveValue(CompilationCallContext& call, const LocalLocation& local) const
	{
		const BytecodeTypeGenerator value = call.TypeGenerator(GetVariable().GetTypeId());
		value.WriteLoadValue(QueryLocation(call));
		value.WriteStoreValue(local, true);
	}

	void VariableSetterEntry::CompileStoreValue(CompilationCallContext& call) const
	{
		call.TypeGenerator(GetVariable().GetTypeId()).WriteStoreValue(QueryLocation(call), false);
	}

	Visibility VariableGetterEntry::QueryVisibility() const { return GetVariable().EvaluateGetterVisibility(); }

	core::ConstVariableView VariableGetterEntry::QueryConstantValue(const BaseCompilationContext&) const
	{
		const Variable& variable = GetVariable();
		if (variable.IsStatic() && variable.IsConst())
			return variable.GetVariable();
		return {};
	}

	void VariableGetterEntry::OnEvaluateConstexpr(ConstexprEvaluationContext& context) const
	{
		if (const core::ConstVariableView value = QueryConstantValue(context))
			context.ReturnVariableView(value);
	}

	void VariableGetterEntry::CompileLoadValue(BaseCompilationCallContext& call, bool asReference) const
	{
		const Variable& variable = GetVariable();
		TargetLocation location = impl::variableLocation(variable, IsIntercom());
		if (location.IsIndirect() && call.AccessInstanceObjectAttribute(0))
			location = ThisLocation{std::get<IndirectLocation>(location.GetStorage()).offset};
		impl::writeVariableLoad(call, variable.GetTypeId(), location, asReference);
	}

	// Code writers.

	TargetLocation impl::variableLocation(const Variable& variable, bool intercom)
	{
		const RuntimeBaseObject* runtime = variable.TryGetRuntime();
		if (!runtime)
			throw std::logic_error(sys::format("Variable '{}' has no linked record to compile against.", sys::toUtf8(variable.GetName())));
		if (variable.IsStatic())
		{
			const StaticVariableOffset* symbol = static_cast<const RuntimeStaticVariable*>(runtime)->GetStaticOffset();
			if (!symbol)
				throw std::logic_error(sys::format("Static variable '{}' has no registered symbol.", sys::toUtf8(variable.GetName())));
			return StaticLocation{symbol, 0};
		}
		const std::uint32_t offset = static_cast<const RuntimeInstanceVariable*>(runtime)->GetOffset();
		if (intercom)
			return IndirectLocation{offset};
		return ThisLocation{offset};
	}

	void impl::writeVariableLoad(BaseCompilationCallContext& call, core::TypeId type, const TargetLocation& location, bool asReference)
	{
		const BytecodeTypeGenerator value = call.TypeGenerator(type);
		if (!location.IsIndirect())
		{
			value.WriteLoadValue(location, asReference);
			return;
		}
		// A reference read of a null object's variable refers to a default
		// value of the call's own, made before the check so both paths leave it set.
		std::optional<LocalLocation> fallback;
		if (asReference && call.IsNullCheckedCall())
			fallback = call._GetContext().AllocateLocal(LocalVariableType(type), CompilationContext::LIFETIME_CALL, true);
		call.TryGenerateNullCheckedCallIfNotSelf(false, [&] { value.WriteLoadValue(location, asReference); },
			[&]
			{
				if (fallback)
					call.Generator().WriteLoadAsRef(TargetLocation(*fallback));
				else
					value.WritePushDefaultValueConstant();
			});
	}
}
