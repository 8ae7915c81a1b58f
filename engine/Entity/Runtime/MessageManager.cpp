#include "engine/Entity/Runtime/MessageManager.h"

namespace vl::ecs
{
	MessageManager::~MessageManager()
	{
		while (!m_vContexts.IsEmpty())
			m_vContexts.PopBack();
	}

	MessageExecutionContext& MessageManager::AddContext()
	{
		return *m_vContexts.EmplaceBack(sys::makePointer<MessageExecutionContext>());
	}

	void MessageManager::RemoveContext(const MessageExecutionContext& context)
	{
		for (std::uint8_t i = 0; i < m_vContexts.Size(); ++i)
			if (m_vContexts[i].Get() == &context)
			{
				m_vContexts.Erase(i);
				return;
			}
	}

	sys::Generator<const MessageExecutionContext*> MessageManager::QueryContexts() const
	{
		co_yield &m_defaultContext;
		for (std::uint8_t i = 0; i < m_vContexts.Size(); ++i)
			co_yield m_vContexts[i].Get();
	}
}
