#include "engine/Event/CompileYield.h"

#include "engine/Core/TypeId.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/CheckedBranch.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"

#include <optional>

namespace vl::event::impl
{
	namespace
	{
		// True when the node's code goes on past the static decision at run time.
		bool writeStaticYield(CompilationCallContext& context, StaticYieldResult result, void (*end)(CompilationCallContext&, YieldCompileState&),
			YieldCompileState& state)
		{
			switch (result)
			{
			case StaticYieldResult::Always:
				context.Generator().WriteYield(context.Generator().AddLabel(true));
				return false;
			case StaticYieldResult::Never:
				if (end)
					end(context, state);
				return false;
			case StaticYieldResult::Dynamic:
				break;
			}
			return true;
		}

		// The condition is evaluated again on every resume at the loop label.
		void writeYieldPoint(CompilationCallContext& context, const Label& loop, bool yieldIf)
		{
			if (yieldIf)
				context.Generator().WriteYieldIf(loop);
			else
				context.Generator().WriteYieldIfNot(loop);
		}

		// The Int on the stack indexes the outputs; an index past them goes on behind the node.
		void compileYieldIndexedOutputs(CompilationCallContext& context)
		{
			BytecodeGenerator& generator = context.Generator();
			CompilationScopeContext scope(context);
			BytecodeGenerator::LabelList& table = generator.BeginWriteJumpTable();
			sys::Pointer<Label> join = generator.AddFutureLabel(false);
			sys::Pointer<Label> otherwise = generator.BeginWriteJump();
			for (std::uint8_t slot = 0; slot < context.GetNumOutputs(); ++slot)
			{
				if (!scope.IsOutputConnected(slot))
				{
					table.PushBack(join.Get());
					continue;
				}
				table.PushBack(&generator.AddLabel(false));
				if (!scope.CompileOutputSlot(slot).HasLeftFrame())
					generator.WriteJump(*join);
			}
			generator.PlaceLabel(std::move(otherwise));
			generator.PlaceLabel(std::move(join));
		}
	}

	void compileYield(CompilationCallContext& context, const YieldCallbacks& callbacks, YieldCompileState& state)
	{
		const StaticYieldResult result = callbacks.staticTest ? callbacks.staticTest(context) : StaticYieldResult::Dynamic;
		if (!writeStaticYield(context, result, callbacks.end, state))
			return;
		if (callbacks.begin)
		{
			callbacks.begin(context, state);
			state.beganRun = true;
		}
		const Label& loop = context.Generator().AddLabel(true);
		writeYieldPoint(context, loop, callbacks.condition && callbacks.condition(context, state));
		if (callbacks.end)
			callbacks.end(context, state);
	}

	void compileYieldScoped(CompilationCallContext& context, const YieldScopedCallbacks& callbacks, YieldCompileState& state)
	{
		const StaticYieldResult result = callbacks.staticTest ? callbacks.staticTest(context) : StaticYieldResult::Dynamic;
		if (!writeStaticYield(context, result, callbacks.end, state))
			return;
		sys::Pointer<CompilationScopeContext> scope;
		if (callbacks.begin)
		{
			scope = callbacks.begin(context, state);
			state.beganRun = true;
		}
		const Label& loop = context.Generator().AddLabel(true);
		writeYieldPoint(context, loop, callbacks.condition && callbacks.condition(context, scope.Get(), state));
		scope = nullptr;
		if (callbacks.end)
			callbacks.end(context, state);
	}

	void writeYieldBindCall(CompilationCallContext& context, bool waits, YieldCompleteMode mode, bool quiet, YieldBindCallWriter writeCall)
	{
		writeYieldBindCall(context, waits, mode, quiet,
			[&](CompilationCallContext& target, const LocalLocation* operation, sys::ArrayView<const std::optional<ReturnTarget>, std::uint8_t>)
			{ writeCall(target, operation); });
	}

	void writeYieldBindCall(CompilationCallContext& context, bool waits, YieldCompleteMode mode, bool quiet, YieldBindTargetCallWriter writeCall)
	{
		if (waits)
		{
			const LocalLocation operation = context.MakeLocalVariable(LocalVariableType::MakeYieldOperation());
			// The operation writes the call's used returns into their targets when it completes.
			sys::Vector<std::optional<ReturnTarget>, std::uint8_t> returns;
			for (std::uint8_t n = 0; n < context.GetNumReturns(false); ++n)
				returns.PushBack(context.MakeReturnTarget(n, false));
			writeCall(context, &operation, {returns.begin(), returns.Size()});
			context.Generator().WriteYieldOperation(operation, !quiet);
			for (const std::optional<ReturnTarget>& target : returns)
				context.MarkTargetInitialized(target);
		}
		else
			writeCall(context, nullptr, {});
		context.ReleaseLocals();
		switch (mode)
		{
		case YieldCompleteMode::Continue:
			context.CallOutputSlot(0);
			break;
		case YieldCompleteMode::Conditional:
			if (!context.IsOutputConnected(0) && !context.IsOutputConnected(1))
				context.TypeGenerator(core::TypeId(core::VariableType::Bool)).WritePopValue(false);
			else
				compileCheckedBranch(context, false, [] {}, {});
			break;
		case YieldCompleteMode::Indexed:
			compileYieldIndexedOutputs(context);
			break;
		}
	}
}
