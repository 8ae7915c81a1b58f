#include "engine/Event/Nodes/LocalVariableEntries.h"

#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationUnitState.h"
#include "engine/Event/Compile/PrecompilationContext.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <stdexcept>

namespace vl::event
{
	std::u16string makeLocalVariableGetterName(const LocalVariable& variable) { return sys::format(u"Get{}", variable.GetName()); }
	std::u16string makeLocalVariableSetterName(const LocalVariable& variable) { return sys::format(u"Set{}", variable.GetName()); }

	// BaseLocalVariableEntry.

	BaseLocalVariableEntry::BaseLocalVariableEntry(TargetType targetType, Method& method, LocalVariable& variable)
		: BaseInstanceObjectRegistryEntry(targetType, method, true), m_pVariable(&variable)
	{
		BindDirty(variable.changed);
	}

	const Method& BaseLocalVariableEntry::GetMethod() const noexcept { return static_cast<const Method&>(GetObject()); }

	bool BaseLocalVariableEntry::CanAdd(const UnitContext& unit) const { return unit.IsSameMethod(GetMethod()); }

	void BaseLocalVariableEntry::CheckIsValidAt(ValidityContext& context) const
	{
		if (const RuntimeMethod* method = GetMethod().TryGetRuntime())
			context.CheckMethod(*method);
	}

	// No handler of a removed entry may stay on a local that outlives it.
	void BaseLocalVariableEntry::OnRemoved()
	{
		UnbindDirty(m_pVariable->changed);
		BaseInstanceObjectRegistryEntry::OnRemoved();
	}

	void BaseLocalVariableEntry::OnRuntimeDataCreated()
	{
		BaseInstanceObjectRegistryEntry::OnRuntimeDataCreated();
		m_pRuntimeVariable = m_pVariable->TryGetRuntime();
		m_pRuntimeMethod = GetMethod().TryGetRuntime();
	}

	std::uint8_t BaseLocalVariableEntry::QueryRuntimeIndex() const
	{
		if (m_pRuntimeMethod && m_pRuntimeVariable)
		{
			const auto locals = m_pRuntimeMethod->GetLocals();
			for (std::uint8_t index = 0; index < locals.Size(); ++index)
				if (&locals[index] == m_pRuntimeVariable)
					return index;
		}
		throw std::logic_error(sys::format("Local variable '{}' has no linked record in its method.", sys::toUtf8(m_pVariable->GetName())));
	}

	// The prologue decides where a local lives; the linked record's own location is not used.
	LocalLocation BaseLocalVariableEntry::QueryLocation(BaseCompilationCallContext& call) const
	{
		return call.GetSharedLocalLocation(call._GetContext().GetUnitState().GetMethodLocalLocation(QueryRuntimeIndex()));
	}

	// LocalVariableGetterEntry.

	LocalVariableGetterEntry::LocalVariableGetterEntry(Method& method, LocalVariable& variable)
		: BaseVariableGetterRegistryEntry<BaseLocalVariableEntry>(TargetType::Const, method, variable)
	{
	}

	Declaration LocalVariableGetterEntry::GenerateDeclaration() const
	{
		const LocalVariable& variable = GetVariable();
		Declaration::Returns returns;
		returns.EmplaceBack(variable.GetName().ToString(), variable.GetTypeId(), true);
		return Declaration::CreateConst(makeLocalVariableGetterName(variable), {}, std::move(returns));
	}

	std::optional<std::u16string> LocalVariableGetterEntry::QueryPendingName() const { return makeLocalVariableGetterName(GetVariable()); }

	// The finalizer's frame keeps what it reads; the mask has room for 32 locals.
	void LocalVariableGetterEntry::OnPrecompile(PrecompilationContext& context) const
	{
		if (context.IsFinalizer())
			impl::markLocalReadByFinalizer(context, QueryRuntimeIndex());
	}

	void impl::markLocalReadByFinalizer(PrecompilationContext& context, std::uint8_t index)
	{
		if (!context.MarkLocalRead(index))
			context.ReportError(CompileError::InvalidPlacement, u"A finalizer can read at most 32 method-local variables.");
	}

	void LocalVariableGetterEntry::CompileLoadValue(BaseCompilationCallContext& call, bool asReference) const
	{
		call.TypeGenerator(GetVariable().GetTypeId()).WriteLoadValue(QueryLocation(call), asReference);
	}

	// LocalVariableSetterEntry.

	LocalVariableSetterEntry::LocalVariableSetterEntry(Method& method, LocalVariable& variable)
		: BaseVariableSetterRegistryEntry<BaseLocalVariableEntry>(TargetType::Default, method, variable)
	{
	}

	Declaration LocalVariableSetterEntry::GenerateDeclaration() const
	{
		const LocalVariable& variable = GetVariable();
		Declaration::Attributes attributes;
		attributes.EmplaceBack(variable.GetName().ToString(), core::BaseAttributeEntry::TypeParam(variable.GetTypeId()), false, false, true);
		return Declaration::CreateNonConst(makeLocalVariableSetterName(variable), std::move(attributes), {});
	}

	std::optional<std::u16string> LocalVariableSetterEntry::QueryPendingName() const { return makeLocalVariableSetterName(GetVariable()); }

	void LocalVariableSetterEntry::OnPrecompile(PrecompilationContext& context) const
	{
		if (context.IsFinalizer())
			context.ReportError(CompileError::InvalidPlacement, u"Method-local variables cannot be modified in finalizer.");
	}

	core::ConstVariableView LocalVariableSetterEntry::QueryDefaultValue() const { return GetVariable().GetVariable(); }

	void LocalVariableSetterEntry::CompileSaveValue(CompilationCallContext& call, const LocalLocation& local) const
	{
		const BytecodeTypeGenerator value = call.TypeGenerator(GetVariable().GetTypeId());
		value.WriteLoadValue(QueryLocation(call));
		value.WriteStoreValue(local, true);
	}

	void LocalVariableSetterEntry::CompileStoreValue(CompilationCallContext& call) const
	{
		call.TypeGenerator(GetVariable().GetTypeId()).WriteStoreValue(QueryLocation(call), false);
	}

	// MethodDataAttributeGetterEntry.

	MethodDataAttributeGetterEntry::MethodDataAttributeGetterEntry(Method& method, sys::WStringView attributeContext, const CommandDataEntry& attribute)
		: BaseVariableGetterRegistryEntry<BaseInstanceObjectRegistryEntry>(TargetType::Const, method, true), m_attributeContext(attributeContext),
		  m_pAttribute(&attribute)
	{
		MarkAsConstexpr();
	}

	const Method& MethodDataAttributeGetterEntry::GetMethod() const noexcept { return static_cast<const Method&>(GetObject()); }

	bool MethodDataAttributeGetterEntry::CanAdd(const UnitContext& unit) const { return unit.IsSameMethod(GetMethod()); }

	void MethodDataAttributeGetterEntry::CheckIsValidAt(ValidityContext& context) const
	{
		if (const RuntimeMethod* method = GetMethod().TryGetRuntime())
			context.CheckMethod(*method);
	}

	Declaration MethodDataAttributeGetterEntry::GenerateDeclaration() const
	{
		Declaration::Returns returns;
		returns.EmplaceBack(sys::format(u"{} (Data)", m_pAttribute->GetName()), m_pAttribute->GetTypeId(), false);
		return Declaration::CreateConst(sys::format(u"GetData{}", m_pAttribute->GetName()), {}, std::move(returns));
	}

	std::optional<std::u16string> MethodDataAttributeGetterEntry::QueryPendingName() const
	{
		return sys::format(u"GetData{}", m_pAttribute->GetName());
	}

	// A method with used data is compiled once per data value, so inside each variant the field is known.
	core::ConstVariableView MethodDataAttributeGetterEntry::QueryConstantValue(const BaseCompilationContext& context) const
	{
		const BaseCommandData* data = context.GetMethodData();
		if (data && &data->GetDeclaration() == &GetMethod().GetUsedDeclaration())
			return m_pAttribute->GetReference(*data);
		return m_pAttribute->GetDefault();
	}

	void MethodDataAttributeGetterEntry::OnEvaluateConstexpr(ConstexprEvaluationContext& context) const
	{
		context.ReturnVariableView(QueryConstantValue(context));
	}

	void MethodDataAttributeGetterEntry::CompileLoadValue(BaseCompilationCallContext& call, bool) const
	{
		call.TypeGenerator(m_pAttribute->GetTypeId()).WritePushValueConstant(QueryConstantValue(call.GetBaseContext()));
	}
}
