#pragma once
// Entity messages. A message type is EntityAction<Tag>; the tag names the
// message and carries its payload (the values handed on after the entity):
//
//     EntityAction<RequestRemoveEntityAction>::Send(messages, entity, false);
//     registration.Register<EntityAction<CreateEntityAction>>(bind<&Radar::OnCreate>(this));
//
// Each message type takes a one-byte id from its own counter on first use.
// Handlers are delivered in registration order; a delivery calls the
// handlers that were registered when it began.

#include "engine/Core/Delegate.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/Entity/Runtime/EntityHandle.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/MessageContext.h"
#include "engine/Entity/Runtime/MessageManager.h"

#include <cstdint>

namespace vl::ecs
{
	class Entity;
	class BaseEntityAction;

	template <class Tag, class... Payload>
	class EntityActionType
	{
	public:
		using Callback = core::Action<const Entity&, Payload...>;
		using GenericCallback = core::Action<const Entity&>;

		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = core::TypeSupplier<BaseEntityAction>::GenerateNextTypeId();
			return type;
		}
		static void EnsureStaticType(std::uint8_t = 0) noexcept { (void)GetStaticType(); }

		// The stored form of a typed handler: its own target and invoker,
		// marked to be called with the payload. The invoker is only ever
		// called as its own type (through the plain function pointer type
		// the language allows such round trips with).
		static EntityHandler MakeGenericCallback(Callback handler) noexcept
		{
			EntityHandler stored;
			stored.action.target = handler.target;
			stored.action.invoker = reinterpret_cast<typename GenericCallback::Invoker>(reinterpret_cast<void (*)()>(handler.invoker));
			stored.withPayload = sizeof...(Payload) > 0;
			return stored;
		}

		static void Send(const MessageExecutionContext& context, const Entity& entity, Payload... payload)
		{
			Deliver(context, [&entity]() -> const Entity* { return &entity; }, payload...);
		}
		static void Send(const MessageManager& messages, const Entity& entity, Payload... payload)
		{
			messages.ForEachContext([&](const MessageExecutionContext& context) { Send(context, entity, payload...); });
		}
		// Each handler gets the entity the reference holds at its call: a
		// handler that moved the record hands the next one the moved record.
		// Handlers after the reference lost its entity are not called.
		static void SendVolatile(const MessageExecutionContext& context, const EntityReference& reference, Payload... payload)
		{
			Deliver(context, [&reference]() -> const Entity* { return reference.GetOwnedObject(); }, payload...);
		}
		static void SendVolatile(const MessageManager& messages, const EntityReference& reference, Payload... payload)
		{
			messages.ForEachContext([&](const MessageExecutionContext& context) { SendVolatile(context, reference, payload...); });
		}

		// The same through a handle, for entities that have no reference (a
		// world that no scene runs): each handler gets the record the handle
		// resolves to at its call.
		static void SendVolatile(const MessageExecutionContext& context, const EntityHandle& handle, Payload... payload)
		{
			Deliver(context, [&handle]() -> const Entity* { return handle.Get(); }, payload...);
		}
		static void SendVolatile(const MessageManager& messages, const EntityHandle& handle, Payload... payload)
		{
			messages.ForEachContext([&](const MessageExecutionContext& context) { SendVolatile(context, handle, payload...); });
		}

	private:
		template <class GetEntity>
		static void Deliver(const MessageExecutionContext& context, GetEntity getEntity, Payload... payload)
		{
			const std::uint8_t type = GetStaticType();
			const std::uint8_t count = context.GetEntityActions(type).Size();
			// The list is read anew for every handler, up to the count it had
			// when the delivery began.
			for (std::uint8_t i = 0; i < count; ++i)
			{
				const Entity* entity = getEntity();
				if (!entity)
					return;
				const EntityHandler handler = context.GetEntityActions(type)[i];
				if (handler.withPayload)
				{
					Callback typed;
					typed.target = handler.action.target;
					typed.invoker = reinterpret_cast<typename Callback::Invoker>(reinterpret_cast<void (*)()>(handler.action.invoker));
					typed(*entity, payload...);
				}
				else
					handler.action(*entity);
			}
		}
	};

	template <class... Payload>
	struct EntityActionPayload
	{
		template <class Tag>
		using Type = EntityActionType<Tag, Payload...>;
	};

	template <class Tag>
	using EntityAction = typename Tag::template Type<Tag>;

	// Tags of the entity messages, with their payloads.
	struct PreCreateEntityAction : EntityActionPayload<unsigned char> {};
	struct CreateEntityAction : EntityActionPayload<> {};
	struct InitializedEntityAction : EntityActionPayload<> {};
	struct PostCreateEntityAction : EntityActionPayload<> {};
	struct EnableEntityAction : EntityActionPayload<> {};
	struct DisableEntityAction : EntityActionPayload<> {};
	struct AttachEntityAction : EntityActionPayload<bool> {};
	struct DetachEntityAction : EntityActionPayload<> {};
	struct LoadEntityActiveStateChanged : EntityActionPayload<> {};
	struct RequestRemoveEntityAction : EntityActionPayload<bool> {};
	struct PreRemoveEntityAction : EntityActionPayload<bool> {};
	struct BeginRemoveEntityAction : EntityActionPayload<bool> {};
	struct RemoveEntityAction : EntityActionPayload<bool> {};
	struct PostRemoveEntityAction : EntityActionPayload<> {};
}
