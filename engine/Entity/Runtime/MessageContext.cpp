#include "engine/Entity/Runtime/MessageContext.h"

namespace vl::ecs
{
	// The component table goes first, then the entity lists.
	MessageExecutionContext::~MessageExecutionContext()
	{
		m_vComponentActions.Clear();
	}

	void MessageRegistrationContext::RegisterEntityAction(std::uint8_t type, EntityHandler handler)
	{
		auto& table = m_pContext->m_vEntityActions;
		if (table.Size() <= type)
			table.Resize(std::size_t(type) + 1);
		table[type].PushBack(handler);
	}

	void MessageRegistrationContext::RegisterComponentAction(std::uint8_t messageType, std::uint8_t componentType, ComponentHandler handler)
	{
		auto& table = m_pContext->m_vComponentActions;
		if (table.Size() <= componentType)
			table.Resize(std::size_t(componentType) + 1);
		auto& lists = table[componentType];
		if (lists.Size() <= messageType)
			lists.Resize(std::size_t(messageType) + 1);
		lists[messageType].PushBack(handler);
	}
}
