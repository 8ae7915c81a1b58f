#pragma once
// Component messages: ComponentAction<Tag> tells the handlers registered for
// one component type that a component of it was attached, detached, enabled
// or disabled. Each message type takes a one-byte id from its own counter on
// first use.

#include "engine/Core/TypeSupplier.h"
#include "engine/Entity/Data/BaseComponent.h"
#include "engine/Entity/Runtime/MessageContext.h"
#include "engine/Entity/Runtime/MessageManager.h"

#include <cstdint>

namespace vl::ecs
{
	class BaseComponentAction;
	class Entity;

	template <class Tag>
	class ComponentAction
	{
	public:
		using Callback = ComponentHandler;

		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = core::TypeSupplier<BaseComponentAction>::GenerateNextTypeId();
			return type;
		}
		static void EnsureStaticType(std::uint8_t = 0) noexcept { (void)GetStaticType(); }
		static Callback MakeCallback(Callback handler) noexcept { return handler; }
		static Callback MakeGenericCallback(Callback handler) noexcept { return handler; }

		static void Send(const MessageExecutionContext& context, const Entity& entity, const BaseComponent& component)
		{
			const std::uint8_t type = GetStaticType();
			const std::uint8_t componentType = component.GetDynamicType();
			const std::uint8_t count = context.GetComponentActions(type, componentType).Size();
			for (std::uint8_t i = 0; i < count; ++i)
			{
				const ComponentHandler handler = context.GetComponentActions(type, componentType)[i];
				handler(entity, component);
			}
		}
		static void Send(const MessageManager& messages, const Entity& entity, const BaseComponent& component)
		{
			messages.ForEachContext([&](const MessageExecutionContext& context) { Send(context, entity, component); });
		}
	};

	struct AttachComponentAction {};
	struct DetachComponentAction {};
	struct EnableComponentAction {};
	struct DisableComponentAction {};
}
