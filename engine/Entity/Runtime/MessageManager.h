#pragma once
// The message contexts of one world: a default context and the contexts
// added after it (the system manager's, each world view's). Messages are
// delivered to the default context first, then to the added ones in order.

#include "engine/Entity/Runtime/MessageContext.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::ecs
{
	class MessageManager
	{
	public:
		MessageManager() noexcept = default;
		MessageManager(const MessageManager&) = delete;
		MessageManager& operator=(const MessageManager&) = delete;
		~MessageManager();

		MessageExecutionContext& AddContext();
		// By identity; a context that was never added changes nothing.
		void RemoveContext(const MessageExecutionContext& context);
		sys::ArrayView<const sys::Pointer<MessageExecutionContext>, std::uint8_t> GetContexts() const noexcept { return m_vContexts; }
		sys::Generator<const MessageExecutionContext*> QueryContexts() const;
		MessageRegistrationContext BeginRegisterDefault() noexcept { return MessageRegistrationContext(m_defaultContext); }

		// Calls the visitor with every context in delivery order, without
		// allocating: the default context, then the added ones.
		template <class Visitor>
		void ForEachContext(Visitor&& visit) const
		{
			visit(m_defaultContext);
			for (std::uint8_t i = 0; i < m_vContexts.Size(); ++i)
				visit(*m_vContexts[i]);
		}

	private:
		MessageExecutionContext m_defaultContext;
		sys::Vector<sys::Pointer<MessageExecutionContext>, std::uint8_t> m_vContexts;
	};
}
