#include "engine/Entity/Runtime/EntityReference.h"

#include "engine/Core/Object.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/SceneLayerExtention.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneRuntime.h"
#include "sdk/System/Format.h"
#include "sdk/System/SharedPtr.h"

namespace vl::ecs
{
	void EntityReference::Release() noexcept
	{
		sys::RefCounter<EntityReference>::ReleaseRequired(*this);
	}

	std::uint16_t EntityReference::GetSubType() const
	{
		if (m_subType != NO_SUBTYPE)
			return m_subType;
		if (IsTemporary() || !m_pScene)
			return NO_SUBTYPE;
		const SceneExtention* extention = impl::findSceneExtention(*m_pScene);
		const Entity* entity = extention ? extention->GetEntity(m_uid) : nullptr;
		const Prefab* prefab = entity ? entity->GetPrefab() : nullptr;
		return prefab ? prefab->GetSubType() : NO_SUBTYPE;
	}

	std::u16string EntityReference::ToKey() const
	{
		return impl::makeSceneEntityKey(m_pScene, m_uid);
	}

	bool EntityReference::BelongsToScene(const game::SceneRuntime& runtime) const noexcept
	{
		return m_pScene && runtime.IsScene(*m_pScene);
	}

	Entity* EntityReference::GetEntity(const game::SceneRuntime& runtime) const
	{
		if (!BelongsToScene(runtime))
			return nullptr;
		return SceneSystem::Get(runtime).GetWorld().GetEntities().GetEntityByUID(m_uid);
	}

	EntityHandle EntityReference::GetHandle(const game::SceneRuntime& runtime) const
	{
		if (!BelongsToScene(runtime))
			return {};
		return SceneSystem::Get(runtime).GetWorld().GetEntities().GetHandleByUID(m_uid);
	}

	EntityReference& EntityReference::GetReference(int uid, const game::SceneContext& context)
	{
		return SceneSystem::Get(context).GetReference(uid);
	}

	EntityReference& EntityReference::GetReference(const Entity& entity, const game::SceneContext& context)
	{
		return GetReference(entity.GetUID(), context);
	}

	EntityReference* EntityReference::GetReference(const Entity* entity, const game::SceneContext& context)
	{
		return entity ? &GetReference(*entity, context) : nullptr;
	}

	void EntityReference::RegisterObjectType()
	{
		using Helper = core::ObjectHelper<EntityReference>;
		Helper::Register();
		// Valid as an object only while it names a live entity.
		core::ObjectMethodTable::AddMethods(Helper::GetStaticType()).m_isValid = [](const void* object)
		{ return object && static_cast<const EntityReference*>(object)->IsValid(); };
	}

	namespace impl
	{
		std::u16string makeSceneEntityKey(const game::Scene* scene, int uid)
		{
			// A reference without a scene names it by the invalid scene UID.
			if (!scene)
				return sys::format(u"FFFFFFFFFFFFFFFF::{}", uid);
			return sys::format(u"{}::{}", scene->GetUIDString(), uid);
		}
	}
}
