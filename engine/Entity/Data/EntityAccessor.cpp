#include "engine/Entity/Data/EntityAccessor.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Entity/Log.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityString.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/Game/SceneStorage.h"
#include "sdk/System/Format.h"

#include <cstdint>
#include <string>

namespace vl::ecs
{
	namespace
	{
		// To the context's reporter when it has one, else to the entity log.
		void reportEntityKeyError(const core::VariableParseContext& context, const std::string& message)
		{
			if (context.HasErrorCallback())
				context.LogError(message);
			else
				Log::Error(nullptr, "{}", message);
		}

		// Temporary entities are known to the running scene's entity scene system.
		EntityReference* findTemporaryReference(const game::SceneRuntime& runtime, int uid)
		{
			const SceneSystem* system = impl::findSceneSystem(runtime.GetContext());
			return system ? system->GetTemporaryReferenceSafe(uid) : nullptr;
		}
	}

	SceneExtention* impl::findEntityExtention(const game::Scene& scene) noexcept
	{
		const auto extentions = scene.GetExtentions();
		const std::uint8_t type = SceneExtention::GetStaticType();
		return type < extentions.Size() ? dynamic_cast<SceneExtention*>(extentions[type].Get()) : nullptr;
	}

	EntityAccessor* impl::getRegisteredEntityAccessor() noexcept
	{
		return dynamic_cast<EntityAccessor*>(core::ObjectRegistry::GetObjectAccessor(core::ObjectHelper<EntityReference>::GetStaticType()));
	}

	std::u16string EntityAccessor::OnGetKey(const EntityReference& reference) const
	{
		return reference.ToKey();
	}

	EntityReference* EntityAccessor::OnGetObject(sys::WStringView key, const core::VariableParseContext& context) const
	{
		constexpr sys::WStringView separator = u"::";
		const std::size_t at = key.FindLast(separator);
		const sys::WStringView scenePart = at == sys::WStringView::npos ? sys::WStringView() : key.SubView(0, at);
		const sys::WStringView uidPart = at == sys::WStringView::npos ? key : key.SubView(at + separator.Size());
		const int uid = uidPart.ToInteger<int>();

		const game::GameContext& game = context.GetGameContext();
		game::Scene* scene = nullptr;
		if (!scenePart.IsEmpty())
			scene = m_pStorage ? m_pStorage->GetScene(scenePart) : nullptr;
		else if (game)
			scene = game::SceneGameSystem::Get(game).GetActiveScene();
		if (!scene)
			return nullptr;

		if (isTemporary(uid))
		{
			if (!game)
			{
				reportEntityKeyError(context, sys::format("Invalid reference for temporary entity '{}' in scene '{}'. Cannot load temporary entities "
														  "with no active game-context.",
												  uid, game::makeSceneDisplayString(*scene)));
				return nullptr;
			}
			const game::SceneRuntime* runtime = game::SceneGameSystem::Get(game).TryGetRuntimeForScene(*scene);
			if (!runtime)
				return nullptr;
			EntityReference* reference = findTemporaryReference(*runtime, uid);
			if (!reference)
				reportEntityKeyError(context, sys::format("Missing reference for temporary entity with UID '{}' in scene '{}'.", uid,
												  game::makeSceneDisplayString(*scene)));
			return reference;
		}

		if (!scene->IsPreLoaded())
		{
			reportEntityKeyError(context,
				sys::format("Invalid reference for entity '{}' in scene '{}'. Scene does not exist", uid, game::makeSceneDisplayString(*scene)));
			return nullptr;
		}
		const SceneExtention* entities = impl::findEntityExtention(*scene);
		EntityReference* reference = entities ? entities->GetReferenceSafe(uid) : nullptr;
		if (!reference)
			reportEntityKeyError(context,
				sys::format("Missing reference for entity with UID '{}' in scene '{}'.", uid, game::makeSceneDisplayString(*scene)));
		return reference;
	}

	std::u16string EntityAccessor::OnDisplayStringFromObject(const EntityReference& reference) const
	{
		const Entity* entity = reference.GetOwnedObject();
		if (!entity && reference.GetScene() && reference.GetScene()->IsLoaded())
			if (const SceneExtention* entities = impl::findEntityExtention(*reference.GetScene()))
				entity = entities->GetEntity(reference.GetUID());
		return entity ? entityToString(*entity) : reference.ToKey();
	}
}
