#include "engine/Event/Compile/SequenceCommandData.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Compile/BaseCompilationContext.h"
#include "engine/Event/Compile/CheckedBranch.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/DynamicDeclaration.h"

#include <optional>

namespace vl::event
{
	namespace
	{
		const SequenceCommandData* asSequenceData(const BaseCommandData* data) noexcept
		{
			if (!data || data->GetDynamicType() != CommandData<SequenceCommandData>::GetStaticType())
				return nullptr;
			return static_cast<const SequenceCommandData*>(data);
		}
	}

	CommandDataDeclaration SequenceCommandData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"IsSequence", &SequenceCommandData::m_isSequence, false));
		return CommandDataDeclaration(u"SequenceData", std::move(entries), true, false);
	}

	bool SequenceCommandData::IsSequence(const BaseCommandData* data) noexcept
	{
		const SequenceCommandData* sequence = asSequenceData(data);
		return sequence && sequence->m_isSequence;
	}

	bool SequenceCommandData::IsSequence(const RuntimeCommand& command) noexcept { return IsSequence(command.GetData()); }

	void SequenceCommandData::OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration)
	{
		const Command* command = context.TryGetCommand();
		if (!command)
			return;
		if (IsSequence(command->TryGetData()))
			declaration.AddOutput(u"Then");
	}

	namespace impl
	{
		const SequenceCommandData* getSequenceData(const BaseCompilationContext& context) noexcept
		{
			if (const SequenceCommandData* methodData = asSequenceData(context.GetMethodData()))
				return methodData;
			return asSequenceData(context.GetRawCommandData());
		}

		bool isSequenceCommand(const BaseCompilationContext& context) noexcept
		{
			const SequenceCommandData* data = getSequenceData(context);
			return data && data->m_isSequence;
		}
	}

	sys::Pointer<BaseCommandData> ConditionCallback::OnCreateData() { return SequenceCommandData::GetStaticDeclaration().CreateData(); }

	void ConditionCallback::OnCheckCustomCompileErrors(CompilationErrorContext& context)
	{
		const bool onTrue = context.IsOutputConnected(0);
		const bool onFalse = context.IsOutputConnected(1);
		if (!onTrue && !onFalse)
		{
			context.ReportCompileWarning(CompileWarning::RedundantOperation, u"Condition has no code associated with eigther 'true' or 'false' branch.");
			return;
		}
		if (impl::isSequenceCommand(context) && context.GetNumOutputs() > 2 && context.IsOutputConnected(2) && context.IsOutputExited(0) && context.IsOutputExited(1))
			context.ReportCompileWarning(CompileWarning::UnreachableNode,
				u"Sequence-point post-condition is unreachable, as both true/false branches exit the current frame.");
	}

	void ConditionCallback::OnCompile(CompilationContext& context)
	{
		CompilationCallContext call(context, context.BeginCall());
		const auto writeCheck = [&call] { call.AccessAttribute(0); };
		const auto queryConstant = [&call]() -> std::optional<bool>
		{
			const std::optional<ConstantAttributeState> constant = call.QueryAttributeValue(0);
			if (!constant || !constant->value.GetData())
				return std::nullopt;
			return *static_cast<const bool*>(constant->value.GetData());
		};
		impl::compileCheckedBranch(call, impl::isSequenceCommand(call), writeCheck, queryConstant);
	}
}
