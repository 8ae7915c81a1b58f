#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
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

		// Jumps to the scope's end label, or (without an end command) to one
		// placed right before the scope closes.
		class FlowScopeEnd
		{
		public:
			FlowScopeEnd(CompilationScopeContext& scope, BytecodeGenerator& generator) : m_pScope(&scope), m_pGenerator(&generator) {}

			const Label& Get()
			{
				if (const Label* end = m_pScope->GetEndLabel())
					return *end;
				if (!m_pOwn)
					m_pOwn = m_pGenerator->AddFutureLabel(false);
				return *m_pOwn;
			}
			bool HasPending() const noexcept { return m_pScope->GetEndLabel() != nullptr || m_pOwn; }
			void Place()
			{
				if (m_pOwn)
					m_pGenerator->PlaceLabel(std::move(m_pOwn));
			}

		private:
			CompilationScopeContext* m_pScope;
			BytecodeGenerator* m_pGenerator;
			sys::Pointer<Label> m_pOwn;
		};

		void compileCondition(CompilationCallContext& context)
		{
			const bool isSequence = SequenceCommandData::IsSequence(context.GetCommandData());
			BytecodeGenerator& generator = context.Generator();
			PathState handedOn;
			{
				CompilationScopeContext scope = context.BeginScope();
				if (const std::optional<ConstantAttributeState> constant = context.QueryAttributeValue(0))
				{
					const bool* value = constant->GetValue().TryGetValue<bool>();
					handedOn = scope.CompileOutputSlot(value && *value ? 0 : 1);
				}
				else
				{
					const bool hasTrue = context.IsOutputConnected(0), hasFalse = context.IsOutputConnected(1);
					if (hasTrue || hasFalse)
					{
						FlowScopeEnd end(scope, generator);
						context.AccessAttribute(0);
						context.ReleaseLocals(PathState());
						if (!hasTrue)
						{
							generator.WriteJumpIf(end.Get());
							scope.CompileOutputSlot(1);
						}
						else if (!hasFalse)
						{
							generator.WriteJumpIfNot(end.Get());
							scope.CompileOutputSlot(0);
						}
						else
						{
							sys::Pointer<Label> otherwise = generator.BeginWriteJumpIfNot();
							if (scope.CompileOutputSlot(0).HasLeftFrame())
							{
								if (end.HasPending())
									generator.WriteJump(end.Get());
								generator.PlaceLabel(std::move(otherwise));
								handedOn = scope.CompileOutputSlot(1);
							}
							else
							{
								generator.WriteJump(end.Get());
								generator.PlaceLabel(std::move(otherwise));
								scope.CompileOutputSlot(1);
							}
						}
						end.Place();
					}
				}
			}
			if (isSequence && !handedOn.HasLeftFrame())
				context.CallOutputSlot(2);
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
			// The data kind outlives a cleared node registry.
			static const bool s_dataRegistered = (SequenceCommandData::Register(), true);
			(void)s_dataRegistered;
			registerIntrinsicBind<OutputSlot(bool), ConditionCallback>(&compileCondition, FLOW_BUILTIN, u"[True,False] Condition(condition)");
			registerIntrinsicBind<OutputSlot(), ScopedCallback>(&compileSequence, FLOW_BUILTIN, u"[First, Then*] Sequence");
			registerIntrinsicBind<OutputSlot(), SequenceCallback>(&compileParallel, FLOW_BUILTIN, u"[,*] Parallel");
			registerIntrinsicBind<void()>(&compileNoOp, FLOW_BUILTIN, u"NoOp");
		}
	}
}
