#include "engine/Entity/Data/ComponentDeclaration.h"

#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Runtime/Entity.h"

namespace vl::ecs
{
	bool BaseComponent::operator==(const BaseComponent& other) const
	{
		return GetDeclaration().AreEqual(*this, other);
	}

	std::uint8_t ComponentDeclaration::GetId() const
	{
		return ComponentRegistry::GetComponentId(GetName());
	}

	BaseComponent& ComponentDeclaration::Get(Entity& entity) const
	{
		return *entity.GetComponent(GetId());
	}

	const BaseComponent& ComponentDeclaration::Get(const Entity& entity) const
	{
		return *entity.GetComponent(GetId());
	}

	BaseComponent* ComponentDeclaration::TryGet(Entity& entity) const
	{
		const std::uint8_t type = GetId();
		return type == BaseComponent::INVALID_TYPE ? nullptr : entity.GetComponent(type);
	}

	const BaseComponent* ComponentDeclaration::TryGet(const Entity& entity) const
	{
		const std::uint8_t type = GetId();
		return type == BaseComponent::INVALID_TYPE ? nullptr : entity.GetComponent(type);
	}

	bool ComponentDeclaration::AreEqual(const BaseComponent& a, const BaseComponent& b) const
	{
		for (const Entry& entry : GetEntries())
			if (!entry.AreEqual(a, b))
				return false;
		return true;
	}
}
