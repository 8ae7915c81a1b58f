#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"

namespace vl::event::impl
{
	void finishYieldDefault(CompilationCallContext& context, YieldCompileState&)
	{
		context.ReleaseLocals(PathState());
		context.CallOutputSlot(0);
	}
}
