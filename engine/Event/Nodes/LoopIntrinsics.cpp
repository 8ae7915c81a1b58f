#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Compile/ConstantAttributeQuery.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"
#include "sdk/System/Format.h"

#include <optional>

namespace vl::event
{
	namespace
	{
		constexpr const char16_t* LOOP_BUILTIN = u"Builtin";
		// The scoped command type a Break leaves.
		constexpr ScopedCommandType LOOP_SCOPED_TYPE = static_cast<ScopedCommandType>(2);

		// Body (output 0) run while the condition holds; the body's locals are the scope's.
		struct ConditionalLoopCallback
		{
			static bool QueryConditionalOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
			static bool QueryConditionalReturnSlot(SlotStateContext context) { return context.slot == 0; }
			static bool QueryScopedOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
			static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return LOOP_SCOPED_TYPE; }
		};

		// The body runs at least once.
		struct LoopCallback
		{
			static bool QueryScopedOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
			static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return LOOP_SCOPED_TYPE; }
			static void OnCheckCustomCompileErrors(CompilationErrorContext& context);
		};

		std::optional<bool> constantCondition(const CompilationCallContext& context)
		{
			if (const std::optional<ConstantAttributeState> constant = context.QueryAttributeValue(0))
			{
				const bool* value = constant->GetValue().TryGetValue<bool>();
				return value && *value;
			}
			return std::nullopt;
		}

		void compileWhileLoop(CompilationCallContext& context)
		{
			BytecodeGenerator& generator = context.Generator();
			const std::optional<bool> constant = constantCondition(context);
			if (!constant)
			{
				sys::Pointer<Label> exit;
				const Label* loop = nullptr;
				if (context.IsAttributeValueSteady(0))
				{
					// Evaluated once: the value cannot change while the loop runs.
					context.AccessAttribute(0);
					exit = generator.BeginWriteJumpIfNot();
					loop = &generator.AddLabel(false);
				}
				else
				{
					loop = &generator.AddLabel(false);
					context.AccessAttribute(0);
					context.ReleaseLocals(PathState());
					exit = generator.BeginWriteJumpIfNot();
				}
				CompilationScopeContext scope = context.BeginScope();
				scope.SetBreakLabel(exit.Get());
				if (scope.CompileOutputSlot(0).GetKind() == PathState::GOES_ON)
					generator.WriteJump(*loop);
				generator.PlaceLabel(std::move(exit));
			}
			else if (*constant)
			{
				const Label& loop = generator.AddLabel(false);
				CompilationScopeContext scope = context.BeginScope();
				if (scope.CompileOutputSlot(0).GetKind() == PathState::GOES_ON)
					generator.WriteJump(loop);
			}
			context.CallOutputSlot(1);
		}

		void compileDoWhileLoop(CompilationCallContext& context)
		{
			BytecodeGenerator& generator = context.Generator();
			const std::optional<bool> constant = constantCondition(context);
			PathState body;
			{
				CompilationScopeContext scope = context.BeginScope();
				if (constant)
				{
					if (*constant)
					{
						const Label& loop = generator.AddLabel(false);
						body = scope.CompileOutputSlot(0);
						if (body.GetKind() == PathState::GOES_ON)
							generator.WriteJump(loop);
					}
					else
						body = scope.CompileOutputSlot(0);
				}
				else
				{
					const Label& loop = generator.AddLabel(false);
					body = scope.CompileOutputSlot(0);
					if (body.HasLeftFrame())
						return;
					context.AccessAttribute(0);
					context.ReleaseLocals(PathState());
					generator.WriteJumpIf(loop);
				}
			}
			if (!body.HasLeftFrame())
				context.CallOutputSlot(1);
		}

		void compileBreak(CompilationCallContext& context) { context.BreakCurrentFrame(); }
	}

	void LoopCallback::OnCheckCustomCompileErrors(CompilationErrorContext& context)
	{
		if (!context.QueryAttributeValue(0) && context.IsOutputExited(0))
			context.ReportCompileWarning(CompileWarning::UnreachableNode,
				u"DoWhile-loop will always exit frame during first iteration, and while never evaluate its condition. Did you mean to use WhileLoop instead?");
		impl::checkMainBlock(context, 0, 1);
	}

	namespace impl
	{
		void checkMainBlock(CompilationErrorContext& context, std::uint8_t mainSlot, std::uint8_t nextSlot)
		{
			if (context.IsOutputExited(mainSlot) && context.IsOutputConnected(nextSlot))
				context.ReportCompileWarning(CompileWarning::UnreachableNode,
					sys::format(u"Unreachable code after '{}'-block at slot '{}': The nodes main-block always exits the current frame before ending.",
						context.GetCommandName(), static_cast<int>(nextSlot)));
		}

		void registerLoopIntrinsics()
		{
			registerIntrinsicBind<OutputSlot(bool), ConditionalLoopCallback>(&compileWhileLoop, LOOP_BUILTIN, u"[Body, Finished] WhileLoop(condition)");
			registerIntrinsicBind<OutputSlot(bool), LoopCallback>(&compileDoWhileLoop, LOOP_BUILTIN, u"[Body, Finished] DoWhileLoop(condition)");
			registerIntrinsicBind<NoOutputSlot()>(&compileBreak, LOOP_BUILTIN, u"Break");
		}
	}
}
