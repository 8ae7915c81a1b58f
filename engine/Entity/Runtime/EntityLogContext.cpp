#include "engine/Entity/Runtime/EntityLogContext.h"

#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Game/Scene.h"

namespace vl::ecs
{
	EntityLogContext::EntityLogContext(const EntityReference& reference) noexcept
		: m_uid(reference.GetUID()), m_sceneUid(reference.GetScene() ? reference.GetScene()->GetUID() : NO_SCENE)
	{
	}

	EntityLogContext::EntityLogContext(const Entity& entity) noexcept
		: EntityLogContext(entity.TryGetReference() ? EntityLogContext(*entity.TryGetReference())
													: EntityLogContext(entity.GetUID(), NO_SCENE))
	{
	}
}
