#include "engine/Event/Bytecode/EvaluationContext.h"

#include "engine/Event/Model/Command.h"

namespace vl::event
{
	core::ConstVariableView EvaluationContext::QueryAttributeValue(std::uint8_t slot) const
	{
		return m_pCommand ? m_pCommand->GetAttributeValue(slot, true) : core::ConstVariableView();
	}
}
