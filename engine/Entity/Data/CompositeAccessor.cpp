#include "engine/Entity/Data/CompositeAccessor.h"

#include "engine/Core/VariableText.h"
#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Data/EntityAccessor.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneRuntime.h"
#include "sdk/System/Format.h"

#include <cstdint>

namespace vl::ecs
{
	namespace
	{
		const CompositeData* compositeListOf(const Entity& entity)
		{
			const std::uint8_t type = DataRegistry::GetDataID(u"Composites");
			return type == BaseData::INVALID_TYPE ? nullptr : &static_cast<const CompositeData&>(entity.GetData(type));
		}

		// The composites of temporary entities are known to the running scene's entity scene system.
		CompositeReference* findRunningCompositeReference(const game::SceneRuntime& runtime, std::uint32_t compositeUid, int entityUid)
		{
			const SceneSystem* system = impl::findSceneSystem(runtime.GetContext());
			return system ? system->GetCompositeReference(compositeUid, entityUid) : nullptr;
		}
	}

	std::u16string CompositeAccessor::OnGetKey(const CompositeReference& reference) const
	{
		return reference.ToKey();
	}

	CompositeReference* CompositeAccessor::OnGetObject(sys::WStringView key, const core::VariableParseContext& context) const
	{
		const std::size_t at = key.FindLast(u'|');
		const sys::WStringView entityKey = at == sys::WStringView::npos ? sys::WStringView() : key.SubView(0, at);
		const sys::WStringView uidText = at == sys::WStringView::npos ? key : key.SubView(at + 1);
		const auto uid = static_cast<std::uint32_t>(uidText.ToInteger<int>());

		// Any sub-type: entities without a prefab have composites too.
		const core::Object found = core::objectFromString(entityKey,
			core::SpecificType(core::ObjectHelper<EntityReference>::GetStaticType(), EntityReference::NO_SUBTYPE), context);
		auto* entity = static_cast<EntityReference*>(found.GetObjectPtr());
		if (!entity)
			return nullptr;

		// A reference without a scene (the self object) counts as one of a scene that is not loaded.
		const game::Scene* scene = entity->GetScene();
		if (!scene || !scene->IsLoaded())
			return new CompositeReference(uid, *entity);
		if (entity->IsTemporary())
		{
			const game::GameContext& game = context.GetGameContext();
			const game::SceneRuntime* runtime = game ? game::SceneGameSystem::Get(game).TryGetRuntimeForScene(*scene) : nullptr;
			return runtime ? findRunningCompositeReference(*runtime, uid, entity->GetUID()) : nullptr;
		}
		const SceneExtention* entities = impl::findEntityExtention(*scene);
		return entities ? entities->GetCompositeReference(uid, entity->GetUID()) : nullptr;
	}

	std::u16string CompositeAccessor::OnDisplayStringFromObject(const CompositeReference& reference) const
	{
		const EntityReference* owner = reference.GetEntity();
		const game::Scene* scene = owner ? owner->GetScene() : nullptr;
		if (scene && scene->IsLoaded())
			if (const SceneExtention* entities = impl::findEntityExtention(*scene))
				if (const Entity* entity = entities->GetEntity(owner->GetUID()))
					if (const CompositeData* composites = compositeListOf(*entity))
						if (const BaseComposite* composite = composites->GetComposite(reference.GetUID()))
							return sys::format(u"{} ({})", composite->GetName(), composite->GetUID());
		return reference.ToKey();
	}
}
