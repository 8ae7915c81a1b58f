#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/CheckedBranch.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Compile/SequenceCommandData.h"
#include "engine/Event/Compile/ConstantAttributeQuery.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"

#include <cstdint>
#include <optional>

namespace vl::event
{
	namespace
	{
		constexpr const char16_t* FLOW_BUILTIN = u"Builtin";

		void compileCondition(CompilationCallContext& context)
		{
			const auto writeCheck = [&context] { context.AccessAttribute(0); };
			const auto queryConstant = [&context]() -> std::optional<bool>
			{
				const std::optional<ConstantAttributeState> constant = context.QueryAttributeValue(0);
				if (!constant)
					return std::nullopt;
				const bool* value = constant->GetValue().TryGetValue<bool>();
				return value ? std::optional<bool>(*value) : std::nullopt;
			};
			impl::compileCheckedBranch(context, SequenceCommandData::IsSequence(context.GetCommandData()), writeCheck, queryConstant);
		}

		void compileSequence(CompilationCallContext& context)
		{
			CompilationScopeContext scope = context.BeginScope();
			const std::uint8_t outputs = context.GetNumOutputs();
			for (std::uint8_t slot = 0; slot < outputs; ++slot)
				if (scope.CompileOutputSlot(slot).HasLeftFrame())
					break;
		}

		void compileParallel(CompilationCallContext& context)
		{
			const LocalLocation state = context.MakeLocalVariable(LocalVariableType::MakeMultiplex());
			const bool isSequence = SequenceCommandData::IsSequence(context.GetCommandData());
			std::uint8_t branches = context.GetNumOutputs();
			if (isSequence && branches > 0)
				--branches;
			bool anyBranch = false;
			for (std::uint8_t slot = 0; slot < branches; ++slot)
				anyBranch = anyBranch || context.IsOutputConnected(slot);
			bool leftFrame = false;
			if (anyBranch)
			{
				BytecodeGenerator& generator = context.Generator();
				CompilationScopeContext scope = context.BeginScope();
				sys::Pointer<Label> end = generator.AddFutureLabel(true);
				BytecodeGenerator::LabelList& labels = generator.WriteBeginMultiplex(state, *end);
				for (std::uint8_t slot = 0; slot < branches; ++slot)
				{
					if (!context.IsOutputConnected(slot))
						continue;
					labels.PushBack(&generator.AddLabel(false));
					if (scope.CompileOutputSlot(slot).HasLeftFrame())
						leftFrame = true;
					else
						generator.WriteEndMultiplex();
				}
				generator.PlaceLabel(std::move(end));
			}
			context.ReleaseLocals(PathState());
			if (isSequence && !leftFrame)
				context.CallOutputSlot(branches);
		}

		// The entry skips it under constant evaluation, releases the call's locals and calls output 0.
		void compileNoOp(CompilationCallContext& context) { context.Generator().WriteNoOp(); }
	}

	sys::Pointer<BaseCommandData> SequenceCallback::OnCreateData() { return SequenceCommandData::GetStaticDeclaration().CreateData(); }

	void SequenceCallback::OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration)
	{
		SequenceCommandData::OnGenerateDynamicDeclaration(context, declaration);
	}

	bool SequenceCallback::IsBranch(ConditionalSlotContext context)
	{
		if (!context.command || !SequenceCommandData::IsSequence(*context.command))
			return true;
		return context.slot + 1 < context.command->GetNumOutputTargets();
	}

	namespace impl
	{
		void registerFlowIntrinsics()
		{
			registerIntrinsicBind<void()>(&compileNoOp, FLOW_BUILTIN, u"NoOp");
			registerIntrinsicBind<OutputSlot(bool), ConditionCallback>(&compileCondition, FLOW_BUILTIN, u"[True,False] Condition(condition)");
			registerIntrinsicBind<OutputSlot(), ScopedCallback>(&compileSequence, FLOW_BUILTIN, u"[First, Then*] Sequence");
		}

		void registerParallelIntrinsic()
		{
			registerIntrinsicBind<OutputSlot(), SequenceCallback>(&compileParallel, FLOW_BUILTIN, u"[,*] Parallel");
		}
	}
}
