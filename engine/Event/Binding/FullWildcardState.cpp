#include "engine/Event/Binding/FullWildcardState.h"

#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Model/Command.h"

namespace vl::event
{
	bool evaluateAndUpdateFullState(const UnitContext&, const core::BaseContext& context, std::vector<Command*>& work)
	{
		for (Command* command : work)
			command->TryUpdate(EvaluationContext(context, command));
		work.clear();
		return true;
	}
}
