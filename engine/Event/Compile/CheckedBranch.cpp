#include "engine/Event/Compile/CheckedBranch.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"

namespace vl::event::impl
{
	void compileCheckedBranch(CompilationCallContext& context, bool sequence, sys::FunctionRef<void()> writeCheck,
		sys::FunctionRef<std::optional<bool>()> queryConstant)
	{
		const std::optional<bool> constant = queryConstant ? queryConstant() : std::nullopt;
		BytecodeGenerator& generator = context.Generator();
		PathState result;
		{
			CompilationScopeContext scope(context);
			// A scope without an end command gets a join label of its own here.
			sys::Pointer<Label> join;
			const auto endLabel = [&]() -> const Label&
			{
				if (scope.GetEndLabel())
					return *scope.GetEndLabel();
				if (!join)
					join = generator.AddFutureLabel(false);
				return *join;
			};
			if (constant)
				result = scope.CompileOutputSlot(*constant ? 0 : 1, {}, true);
			else
			{
				// A command may declare fewer outputs than the branch has.
				const auto hasTarget = [&](std::uint8_t slot) { return slot < context.GetNumOutputs() && context.GetOutputTarget(slot).command; };
				const bool onTrue = hasTarget(0);
				const bool onFalse = hasTarget(1);
				if (onTrue || onFalse)
				{
					writeCheck();
					context.ReleaseLocals();
					if (!onTrue)
					{
						generator.WriteJumpIf(endLabel());
						scope.CompileOutputSlot(1);
					}
					else if (!onFalse)
					{
						// The false path goes on behind the node even when True leaves the frame.
						generator.WriteJumpIfNot(endLabel());
						scope.CompileOutputSlot(0);
					}
					else
					{
						sys::Pointer<Label> otherwise = generator.BeginWriteJumpIfNot();
						const PathState first = scope.CompileOutputSlot(0);
						if (!first.HasLeftFrame() || scope.GetEndLabel())
							generator.WriteJump(endLabel());
						generator.PlaceLabel(std::move(otherwise));
						const PathState second = scope.CompileOutputSlot(1);
						if (first.HasLeftFrame())
							result = second;
					}
				}
			}
			generator.PlaceLabelIf(std::move(join));
		}
		if (sequence && !result.HasLeftFrame() && context.GetNumOutputs() > 2)
			context.CallOutputSlot(2);
	}
}
