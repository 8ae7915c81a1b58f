#pragma once
// The handler tables of one message context: per entity message type the
// handlers in registration order, and per component type and component
// message type the same. Tables grow to the highest index registered; lists
// of indices never registered are empty.

#include "engine/Core/Delegate.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::ecs
{
	struct BaseComponent;
	class Entity;

	// One stored entity handler. Handlers that take the message's payload
	// keep their own invoker (withPayload), cast back to its type when called;
	// entity-only handlers are called with the entity alone.
	struct EntityHandler
	{
		core::Action<const Entity&> action;
		bool withPayload = false;
	};

	using ComponentHandler = core::Action<const Entity&, const BaseComponent&>;

	class MessageExecutionContext
	{
	public:
		using EntityHandlers = sys::Vector<EntityHandler, std::uint8_t>;
		using ComponentHandlers = sys::Vector<ComponentHandler, std::uint8_t>;

		MessageExecutionContext() noexcept = default;
		MessageExecutionContext(const MessageExecutionContext&) = delete;
		MessageExecutionContext& operator=(const MessageExecutionContext&) = delete;
		~MessageExecutionContext();

		// Empty when nothing registered the type.
		sys::ArrayView<const EntityHandler, std::uint8_t> GetEntityActions(std::uint8_t type) const noexcept
		{
			return type < m_vEntityActions.Size() ? sys::ArrayView<const EntityHandler, std::uint8_t>(m_vEntityActions[type])
												  : sys::ArrayView<const EntityHandler, std::uint8_t>();
		}
		sys::ArrayView<const ComponentHandler, std::uint8_t> GetComponentActions(std::uint8_t messageType, std::uint8_t componentType) const noexcept
		{
			if (componentType >= m_vComponentActions.Size() || messageType >= m_vComponentActions[componentType].Size())
				return {};
			return m_vComponentActions[componentType][messageType];
		}

		std::uint8_t GetNumEntityTypes() const noexcept { return m_vEntityActions.Size(); }
		std::uint8_t GetNumComponentTypes() const noexcept { return m_vComponentActions.Size(); }
		std::uint8_t GetNumComponentMessageTypes(std::uint8_t componentType) const noexcept
		{
			return componentType < m_vComponentActions.Size() ? m_vComponentActions[componentType].Size() : 0;
		}

	private:
		friend class MessageRegistrationContext;

		sys::Vector<EntityHandlers, std::uint8_t> m_vEntityActions;
		sys::Vector<sys::Vector<ComponentHandlers, std::uint8_t>, std::uint8_t> m_vComponentActions;
	};

	// Registers handlers into one context; systems get one in their message-registration hook.
	class MessageRegistrationContext
	{
	public:
		explicit MessageRegistrationContext(MessageExecutionContext& context) noexcept : m_pContext(&context) {}

		// An entity-only handler for the message type Message (an EntityAction).
		template <class Message>
		void Register(core::Action<const Entity&> handler)
		{
			RegisterEntityAction(Message::GetStaticType(), EntityHandler{handler, false});
		}
		// A handler that takes the message's payload as well.
		template <class Message>
		void RegisterTyped(typename Message::Callback handler)
		{
			RegisterEntityAction(Message::GetStaticType(), Message::MakeGenericCallback(handler));
		}
		// A handler of the component message Message for the component type Component.
		template <class Message, class Component>
		void RegisterComponent(ComponentHandler handler)
		{
			RegisterComponentAction(Message::GetStaticType(), Component::GetStaticType(), handler);
		}
		template <class Message>
		void RegisterComponent(std::uint8_t componentType, ComponentHandler handler)
		{
			RegisterComponentAction(Message::GetStaticType(), componentType, handler);
		}

	private:
		void RegisterEntityAction(std::uint8_t type, EntityHandler handler);
		void RegisterComponentAction(std::uint8_t messageType, std::uint8_t componentType, ComponentHandler handler);

		MessageExecutionContext* m_pContext;
	};
}
