#include "engine/Event/Bytecode/EvaluationContext.h"

#include "engine/Event/Model/Command.h"

namespace vl::event
{
	core::ConstVariableView EvaluationContext::QueryAttributeValue(std::uint8_t slot) const
	{
		if (m_attributeHook.answer)
			if (const std::optional<core::ConstVariableView> answer = m_attributeHook.answer(m_attributeHook.user, slot))
				return *answer;
		return m_pCommand ? m_pCommand->GetAttributeValue(slot, true) : core::ConstVariableView();
	}
}
