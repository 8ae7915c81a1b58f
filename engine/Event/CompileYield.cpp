#include "engine/Event/CompileYield.h"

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
				context.WriteYield(context.AddLabel(true));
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
		void writeYieldPoint(CompilationCallContext& context, LabelId loop, bool yieldIf)
		{
			if (yieldIf)
				context.WriteYieldIf(loop);
			else
				context.WriteYieldIfNot(loop);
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
		const LabelId loop = context.AddLabel(true);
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
		const LabelId loop = context.AddLabel(true);
		writeYieldPoint(context, loop, callbacks.condition && callbacks.condition(context, scope.Get(), state));
		scope = nullptr;
		if (callbacks.end)
			callbacks.end(context, state);
	}

	void writeYieldBindCall(CompilationCallContext& context, bool waits, YieldCompleteMode mode, bool quiet, YieldBindCallWriter writeCall)
	{
		if (waits)
		{
			const LocalLocation operation = context.MakeLocalVariable(LocalVariableType::MakeYieldOperation());
			writeCall(context, &operation);
			sys::Vector<LocalLocation, std::uint32_t> returns;
			context.PreparePromotedReturns(returns);
			context.WriteYieldOperation(operation, !quiet);
			for (const LocalLocation& local : returns)
				context.MarkLocalInitialized(local);
		}
		else
			writeCall(context, nullptr);
		context.ReleaseLocals();
		switch (mode)
		{
		case YieldCompleteMode::Continue:
			context.CallOutputSlot(0);
			break;
		case YieldCompleteMode::Conditional:
			context.CallConditionalOutputSlot();
			break;
		case YieldCompleteMode::Indexed:
			context.CallIndexedOutputSlot();
			break;
		}
	}
}
