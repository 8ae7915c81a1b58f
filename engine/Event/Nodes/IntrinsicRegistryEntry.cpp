#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"

#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"

namespace vl::event
{
	void YieldIntrinsicRegistryEntry::Compile(CompilationCallContext& context) const
	{
		YieldCompileState state;
		state.functor = m_functor;
		impl::compileYield(context, m_callbacks, state);
	}

	void YieldIntrinsicRegistryEntry::OnCompile(CompilationContext& context) const
	{
		CompilationCallContext call(context, context.BeginCall());
		Compile(call);
	}
}
