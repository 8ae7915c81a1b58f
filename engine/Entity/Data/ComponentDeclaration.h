#pragma once
// The description of one component type: its name and reflected attributes.
// One static instance per type, built on first use (Component<T>).

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Entity/Data/BaseComponent.h"

#include <cstdint>
#include <string>

namespace vl::ecs
{
	class Entity;

	class ComponentDeclaration : public core::BaseAttributeDeclaration<core::ReferenceAttributeEntry<BaseComponent>>
	{
	public:
		using Entry = core::ReferenceAttributeEntry<BaseComponent>;

		ComponentDeclaration(std::u16string name, Entries entries) noexcept
			: BaseAttributeDeclaration(std::move(name), std::move(entries))
		{
		}

		// Looked up by name on every call: 255 while the type is not registered.
		std::uint8_t GetId() const;

		// The entity must have a component of this type.
		BaseComponent& Get(Entity& entity) const;
		const BaseComponent& Get(const Entity& entity) const;
		BaseComponent* TryGet(Entity& entity) const;
		const BaseComponent* TryGet(const Entity& entity) const;

		// In declaration order, false at the first unequal attribute.
		bool AreEqual(const BaseComponent& a, const BaseComponent& b) const;
	};
}
