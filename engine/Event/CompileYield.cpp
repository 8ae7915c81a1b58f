#include "engine/Event/CompileYield.h"

namespace vl::event::impl
{
	void compileYield(CompilationCallContext& context, const YieldCallbacks& callbacks, YieldCompileState& state)
	{
		const StaticYieldResult result = callbacks.staticTest ? callbacks.staticTest(context) : StaticYieldResult::Dynamic;
		switch (result)
		{
		case StaticYieldResult::Always:
			context.WriteYield(context.AddLabel(true));
			return;
		case StaticYieldResult::Never:
			if (callbacks.end)
				callbacks.end(context, state);
			return;
		case StaticYieldResult::Dynamic:
			break;
		}
		if (callbacks.begin)
		{
			callbacks.begin(context, state);
			state.beganRun = true;
		}
		const LabelId loop = context.AddLabel(true);
		const bool yieldIf = callbacks.condition && callbacks.condition(context, state);
		if (yieldIf)
			context.WriteYieldIf(loop);
		else
			context.WriteYieldIfNot(loop);
		if (callbacks.end)
			callbacks.end(context, state);
	}
}
