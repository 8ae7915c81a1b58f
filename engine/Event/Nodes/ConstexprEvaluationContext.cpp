#include "engine/Event/Nodes/ConstexprEvaluationContext.h"

#include "engine/Core/ObjectAccessor.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Compile/ConstantAttributeQuery.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/RegistryEntry.h"

namespace vl::event
{
	ConstexprEvaluationContext::ConstexprEvaluationContext(UnitRecord& state, const RuntimeCommand& command) noexcept
		: BaseCompilationContext(command, *state.pUnit, *state.pInstance, state.pMethod, state.pMethodData), m_pState(&state)
	{
	}

	std::optional<core::ConstVariableView> ConstexprEvaluationContext::QueryAttributeValue(std::uint8_t slot, bool excludeIndirectObjects) const
	{
		const std::optional<ConstantAttributeState> constant = queryAttributeValue(m_pState->constants, GetCommand(), slot, true);
		if (!constant)
			return std::nullopt;
		const core::ConstVariableView view = constant->GetValue();
		if (excludeIndirectObjects && !view.GetTypeId().IsArray() && view.GetType() == core::VariableType::Object && view.GetDataPointer())
		{
			const core::Object object = view.ToObject();
			if (!object.IsNull() && (core::isAnyPredefinedObject(object) || ObjectBytecodeRegistry::IsIndirectType(view.GetObjectType())))
				return std::nullopt;
		}
		return view;
	}

	std::optional<sys::Vector<core::ConstVariableView, std::uint8_t>> ConstexprEvaluationContext::QueryAllAttributeValues() const
	{
		sys::Vector<core::ConstVariableView, std::uint8_t> views;
		views.Reserve(GetNumAttributes());
		for (std::uint8_t slot = 0; slot < GetNumAttributes(); ++slot)
		{
			const std::optional<core::ConstVariableView> view = QueryAttributeValue(slot, false);
			if (!view)
				return std::nullopt;
			views.PushBack(*view);
		}
		return views;
	}

	void ConstexprEvaluationContext::ReturnVariable(const core::Variable& value)
	{
		Results results;
		results.PushBack(value);
		m_vResults = std::move(results);
	}

	void ConstexprEvaluationContext::ReturnVariableView(core::ConstVariableView view)
	{
		core::Variable value;
		value = view;
		ReturnVariable(value);
	}

	bool ConstexprEvaluationContext::ReturnAttributeValue(std::uint8_t slot)
	{
		const std::optional<core::ConstVariableView> view = QueryAttributeValue(slot, false);
		if (!view)
			return false;
		ReturnVariableView(*view);
		return true;
	}

	void ConstexprEvaluationContext::ReturnEnum(const core::Enum& value) { ReturnVariableView(value.ToView()); }

	void ConstexprEvaluationContext::ReportError(CompileError error, sys::WStringView text)
	{
		impl::reportCommandMessage(m_pState->messages, error, &GetCommand(), text);
		m_hasError = true;
	}

	void ConstexprEvaluationContext::ReportErrorAt(CompileError error, const impl::CompilerMessagePinTarget& location, sys::WStringView text)
	{
		impl::reportPinMessage(m_pState->messages, error, location, text);
		m_hasError = true;
	}

	void ConstexprEvaluationContext::ReportAttributeError(CompileError error, std::uint8_t slot, sys::WStringView text)
	{
		ReportErrorAt(error, {&GetCommand(), slot, 0xFF, 2}, text);
	}

	void ConstexprEvaluationContext::ReportWarning(CompileWarning warning, sys::WStringView text)
	{
		impl::reportCommandWarning(m_pState->messages, warning, &GetCommand(), text);
	}

	namespace impl
	{
		bool evaluateConstexprCommand(UnitRecord& state, const RuntimeCommand& command)
		{
			const RegistryEntry* entry = command.GetEntry();
			if (!entry || !entry->CanBeConstexpr())
				return false;
			ConstexprEvaluationContext context(state, command);
			entry->EvaluateConstexpr(context);
			if (context.HasError() || !context.HasResults())
				return false;
			UnitConstantData::EvaluatedReturns& returns = state.constants.mEvaluatedReturns[command.GetID()];
			returns.vValues.clear();
			for (core::Variable& value : context.TakeResults())
				returns.vValues.push_back(std::move(value));
			returns.evaluated = 1;
			return true;
		}
	}
}
