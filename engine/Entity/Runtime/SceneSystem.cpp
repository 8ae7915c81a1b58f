#include "engine/Entity/Runtime/SceneSystem.h"

#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Log.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Prefab/RespawnGameSystem.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityDiff.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/SceneLayerExtention.h"
#include "engine/Entity/Runtime/Serializer.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/YAML/MapNode.h"

#include <functional>
#include <unordered_map>
#include <utility>

namespace vl::ecs
{
	namespace
	{
		const ReferenceStore& emptySceneReferences()
		{
			static const ReferenceStore store;
			return store;
		}

		// Depth first, pre-order: the entity's pair, then each child's tree.
		void appendParentTree(Entity& entity, Entity* parent, sys::Vector<ParentPair, std::uint32_t>& pairs)
		{
			pairs.PushBack(ParentPair{&entity, parent});
			for (const EntityHandle& child : ParentData::Get(entity).GetChildren())
				if (Entity* childEntity = child.Get())
					appendParentTree(*childEntity, &entity, pairs);
		}

		sys::Vector<EntityHandle, std::uint32_t> sceneEntityHandles(const EntityManager& entities)
		{
			sys::Vector<EntityHandle, std::uint32_t> handles;
			handles.Reserve(entities.AllEntities().Size());
			for (const Entity& entity : entities.AllEntities())
				handles.PushBack(entities.GetHandle(entity));
			return handles;
		}

		template <class Tag, class... Payload>
		void sendToEachEntity(const MessageManager& messages, const sys::Vector<EntityHandle, std::uint32_t>& handles, Payload... payload)
		{
			for (const EntityHandle& handle : handles)
				EntityAction<Tag>::SendVolatile(messages, handle, payload...);
		}

		// The composite-load hook of a save-state read: the new composite
		// joins the scene's references before it is initialised.
		struct CompositeLoadTarget
		{
			ReferenceStore* references;
			EntityManager* entities;
			const game::SceneContext* context;
		};

		void onCompositeLoaded(void* user, int ownerUid, BaseComposite& composite)
		{
			CompositeLoadTarget& target = *static_cast<CompositeLoadTarget*>(user);
			target.references->AddComposite(ownerUid, composite.GetUID());
			composite.Init(target.entities->GetHandleByUID(ownerUid), *target.context, 255);
		}

		class CompositeHookScope
		{
		public:
			explicit CompositeHookScope(CompositeLoadTarget& target) noexcept
			{
				impl::setCompositeCreatedHook(impl::CompositeCreatedHook{&onCompositeLoaded, &target});
			}
			~CompositeHookScope() { impl::setCompositeCreatedHook({}); }
			CompositeHookScope(const CompositeHookScope&) = delete;
			CompositeHookScope& operator=(const CompositeHookScope&) = delete;
		};
	}

	SceneSystem::SceneSystem() = default;

	// Members go in reverse order: references, active list, layer
	// differences, system manager, world, then the signal.
	SceneSystem::~SceneSystem() = default;

	SceneSystem::Declaration SceneSystem::GenerateDeclaration()
	{
		return Declaration(u"Entitites", {});
	}

	// ---- references ----

	EntityReference& SceneSystem::GetReference(int uid) const
	{
		return *m_references.TryGetReference(uid);
	}

	EntityReference* SceneSystem::GetTemporaryReferenceSafe(int uid) const noexcept
	{
		return m_references.TryGetReference(uid);
	}

	CompositeReference* SceneSystem::GetCompositeReference(std::uint32_t compositeUid, int entityUid) const
	{
		return m_references.GetCompositeReference(compositeUid, entityUid);
	}

	sys::Pointer<WorldView> SceneSystem::CreateView(const game::SceneContext& context)
	{
		return SystemManager::CreateView(context, m_world);
	}

	// ---- life cycle ----

	void SceneSystem::Init(const game::SceneContext& context)
	{
		m_context = context;
		m_pSerializer = &Serializer::Get(context);
		m_pRespawn = &RespawnGameSystem::Get(context);
		m_pExtention = impl::findSceneExtention(context.GetSceneRuntime()->GetScene());
		m_references = m_pExtention ? m_pExtention->GetReferences() : emptySceneReferences();

		EntityManager& entities = m_world.GetEntities();
		entities.SetSceneContext(m_context);
		entities.SetComponentPoolGroup();
		entities.ApplyState(GetDefaultEntitiesFromScene(*context.GetSceneRuntime()));

		m_pSystems = sys::makePointer<SystemManager>(m_context, entities);
		m_pSystems->InitSystems(m_world, m_context);
	}

	void SceneSystem::OnPreCreate(const Entity& entity)
	{
		m_references.AddEntity(const_cast<Entity&>(entity), &GetScene().GetScene());
	}

	void SceneSystem::PreStart()
	{
		// In the default context: it runs before every system's handler.
		MessageRegistrationContext registration = m_world.GetMessages().BeginRegisterDefault();
		registration.Register<EntityAction<PreCreateEntityAction>>(core::bind<&SceneSystem::OnPreCreate>(this));

		const game::Scene& scene = GetScene().GetScene();
		m_pSerializer->StartScene(scene, m_world);
		m_pRespawn->ApplyToScene(scene, m_world);
		m_pSystems->PreStart(m_world, m_context);
	}

	void SceneSystem::BindNewEntities()
	{
		for (const Entity& entity : m_world.GetEntities().NewEntities())
			if (EntityReference* reference = m_references.TryGetReference(entity.GetUID()))
				reference->SetOwnedObject(const_cast<Entity*>(&entity));
		m_onReferencesUpdated.Emit(*this, true);
	}

	void SceneSystem::PrepareStart()
	{
		EntityManager& entities = m_world.GetEntities();
		entities.SetRefreshListener(core::bind<&SceneSystem::StoreReferenceOwners>(this));
		entities.GetRuntimeState().onEntitiesMoved = core::bind<&SceneSystem::BindNewEntities>(this);
		StoreReferenceOwners();
		UpdateActiveEntities();
		m_pSystems->PrepareStart(m_world);
	}

	void SceneSystem::Start()
	{
		m_pRespawn->FireRespawnEvents(GetScene().GetScene(), m_world);
		m_pSystems->Start(m_world, m_context);
		const bool changed = m_world.GetEntities().UpdateRuntimeState();
		const bool pools = m_world.GetPools().Update();
		UpdateParentData();
		if (changed || pools)
			UpdateActiveEntities();
	}

	void SceneSystem::End()
	{
		m_pSerializer->EndScene(GetScene().GetScene(), m_world);
		EntityManager& entities = m_world.GetEntities();
		sys::Vector<EntityHandle, std::uint32_t> handles;
		handles.Reserve(entities.AllEntities().Size());
		// A despawned pooled entity heard its removal when its pool took it back.
		for (const Entity& entity : entities.AllEntities())
			if (!(entity.IsPooled() && entity.IsPendingRemoval()))
				handles.PushBack(entities.GetHandle(entity));
		const MessageManager& messages = m_world.GetMessages();
		sendToEachEntity<RequestRemoveEntityAction>(messages, handles, true);
		sendToEachEntity<PreRemoveEntityAction>(messages, handles, true);
		sendToEachEntity<BeginRemoveEntityAction>(messages, handles, true);
		m_pSystems->End();
	}

	void SceneSystem::FinishEnd()
	{
		sendToEachEntity<RemoveEntityAction>(m_world.GetMessages(), sceneEntityHandles(m_world.GetEntities()), true);
		ClearReferenceOwners();
	}

	void SceneSystem::PostEnd()
	{
		sendToEachEntity<PostRemoveEntityAction>(m_world.GetMessages(), sceneEntityHandles(m_world.GetEntities()));
	}

	// ---- passes ----

	void SceneSystem::PrepareUpdate(float timeStep)
	{
		if (m_world.GetEntities().PrepareUpdate())
			UpdateActiveEntities();
		m_pSystems->PrepareUpdateSystems(m_vActiveEntities, timeStep);
	}

	void SceneSystem::PreUpdate(float timeStep)
	{
		m_pSystems->PreUpdateSystems(m_vActiveEntities, timeStep);
	}

	void SceneSystem::Update(float timeStep)
	{
		m_pSystems->UpdateSystems(m_vActiveEntities, timeStep);
		UpdateRuntimeState();
	}

	void SceneSystem::PostUpdate(float timeStep)
	{
		UpdateParentData();
		m_pSystems->PostUpdateSystems(m_vActiveEntities, timeStep);
	}

	void SceneSystem::UpdateRuntimeState()
	{
		const bool changed = m_world.GetEntities().UpdateRuntimeState();
		const bool pools = m_world.GetPools().Update();
		if (changed)
		{
			UpdateActiveEntities();
			m_onReferencesUpdated.Emit(*this, true);
		}
		else if (pools)
			UpdateActiveEntities();
	}

	void SceneSystem::UpdateActiveEntities()
	{
		m_vActiveEntities.Clear();
		for (Entity& entity : m_world.GetEntities().AllEntities())
			if (entity.IsActiveWorld())
				m_vActiveEntities.PushBack(&entity);
	}

	void SceneSystem::StoreReferenceOwners()
	{
		for (Entity& entity : m_world.GetEntities().AllEntities())
		{
			EntityReference* reference = m_references.TryGetReference(entity.GetUID());
			// Scene entities always have one; temporary ones only when created
			// while the pre-create handler was registered.
			if (reference)
				reference->SetOwnedObject(&entity);
		}
		m_onReferencesUpdated.Emit(*this, true);
	}

	void SceneSystem::ClearReferenceOwners()
	{
		for (const Entity& entity : m_world.GetEntities().AllEntities())
			if (EntityReference* reference = entity.TryGetReference(); reference && reference->GetOwnedObject())
				reference->SetOwnedObject(nullptr);
		m_onReferencesUpdated.Emit(*this, false);
	}

	// ---- hierarchy ----

	void SceneSystem::UpdateParentData()
	{
		ProcessParentData(m_world.GetEntities().GetState().GetPool(),
			[this](sys::ArrayView<const ParentPair, std::uint32_t> pairs) { m_pSystems->UpdateParents(pairs, false); });
	}

	void SceneSystem::ProcessParentData(EntityPool& pool, ParentFunction function)
	{
		sys::Vector<ParentPair, std::uint32_t> pairs;
		pairs.Reserve(pool.GetNumEntities());
		for (Entity& entity : pool.GetEntities())
			if (!ParentData::Get(entity).GetParentHandle().IsValidHandle())
				appendParentTree(entity, nullptr, pairs);
		function(pairs);
	}

	void SceneSystem::ForceUpdateChildren(const Entity& entity)
	{
		Entity& parent = const_cast<Entity&>(entity);
		if (ParentData::Get(parent).GetChildren().IsEmpty())
			return;
		sys::Vector<ParentPair, std::uint32_t> pairs;
		pairs.Reserve(parent.GetPool().GetNumEntities());
		for (const EntityHandle& child : ParentData::Get(parent).GetChildren())
			if (Entity* childEntity = child.Get())
				appendParentTree(*childEntity, &parent, pairs);
		m_pSystems->UpdateParents(pairs, true);
	}

	// ---- save states ----

	std::string SceneSystem::CheckLoad(const yaml::MapNode& map) const
	{
		const yaml::MapNode* world = map.GetMapNode(u"World");
		if (!world)
			return "the entity world has no map \"World\"";
		if (!world->GetValueNode(u"TempUID"))
			return "the entity world has no \"TempUID\"";
		return {};
	}

	void SceneSystem::Save(yaml::MapNode& map) const
	{
		impl::saveSaveStateWorld(map, m_world.GetEntities().GetState(), GetDefaultEntitiesFromScene(GetScene()));
	}

	void SceneSystem::Load(const yaml::MapNode& map)
	{
		EntityManager& entities = m_world.GetEntities();
		sys::Vector<Entity*, std::uint32_t> changed;
		{
			CompositeLoadTarget target{&m_references, &entities, &m_context};
			const CompositeHookScope hook(target);
			changed = impl::loadSaveStateWorld(map, entities, m_context.GetGameContext(), &GetScene().GetScene());
		}
		sys::Vector<EntityHandle, std::uint32_t> handles;
		for (Entity* entity : changed)
			handles.PushBack(entities.GetHandle(*entity));
		sendToEachEntity<LoadEntityActiveStateChanged>(m_world.GetMessages(), handles);
		UpdateParentData();
	}

	// ---- layers ----

	const Entity* SceneSystem::GetSavedEntity(int uid) const
	{
		return GetDefaultEntitiesFromScene(GetScene()).GetEntityByUID(uid);
	}

	void SceneSystem::OnLayersChanged(LayerChanges layers)
	{
		std::unordered_map<int, LayerDiff> previous;
		previous.reserve(m_vLayerDiffs.Size());
		for (LayerDiff& record : m_vLayerDiffs)
			previous.emplace(record.uid, std::move(record));
		m_vLayerDiffs.Clear();

		using Diffs = sys::Vector<std::reference_wrapper<const EntityDiff>, std::uint8_t>;
		// Entities by UID (records may move while differences apply), in the
		// order they are first met.
		sys::Vector<std::pair<int, Diffs>, std::uint32_t> perEntity;
		std::unordered_map<int, std::uint32_t> positions;
		EntityManager& entities = m_world.GetEntities();
		for (const LayerChange& layer : layers)
			for (const auto& [uid, entry] : SceneLayerExtention::Get(*layer.first).GetEntities())
			{
				if (!entities.GetEntityByUID(uid))
					continue;
				if (!GetSavedEntity(uid))
				{
					Log::Warning(nullptr, "Layer '{}' holds a difference for entity {}, which the scene's saved world lacks; the difference is skipped.",
						layer.first->GetName(), uid);
					continue;
				}
				auto [found, added] = positions.emplace(uid, perEntity.Size());
				if (added)
					perEntity.EmplaceBack(uid, Diffs());
				Diffs& diffs = perEntity[found->second].second;
				if (entry.ignoreUpper)
					diffs.Clear();
				diffs.PushBack(std::cref(*entry.difference));
			}

		const DiffNotifications notifications = makeEntityManagerNotifications(entities);
		m_vLayerDiffs.Reserve(perEntity.Size());
		for (const auto& [uid, diffs] : perEntity)
		{
			sys::Pointer<EntityDiff> combined = EntityDiff::CreateCombined(diffs);
			const EntityDiff* applied = combined ? combined.Get() : &diffs[0].get();
			Entity& entity = *entities.GetEntityByUID(uid);
			if (const auto before = previous.find(uid); before != previous.end())
			{
				applied->UpdateSimple(entity, *GetSavedEntity(uid), notifications, *before->second.applied);
				previous.erase(before);
			}
			else
				applied->ApplyTo(entity, entities, notifications);
			m_vLayerDiffs.PushBack(LayerDiff{uid, applied, std::move(combined)});
		}

		for (const auto& [uid, record] : previous)
			if (Entity* entity = entities.GetEntityByUID(uid))
				record.applied->UnapplyFrom(*entity, *GetSavedEntity(uid), entities, notifications);
	}

	// ---- scene lookups ----

	EntityManager& SceneSystem::GetEntitiesFromScene(const game::SceneRuntime& runtime)
	{
		return Get(runtime).GetWorld().GetEntities();
	}

	const EntityState& SceneSystem::GetDefaultEntitiesFromScene(const game::SceneRuntime& runtime)
	{
		return impl::getSavedWorld(runtime.GetScene());
	}

	namespace impl
	{
		SceneSystem* findSceneSystem(const game::SceneContext& context) noexcept
		{
			const game::SceneRuntime* runtime = context.GetSceneRuntime();
			if (!runtime)
				return nullptr;
			const std::uint8_t type = SceneSystem::GetStaticType();
			const auto systems = runtime->GetSystems();
			if (type >= systems.Size() || &systems[type]->GetDeclaration() != &SceneSystem::GetStaticDeclaration())
				return nullptr;
			return static_cast<SceneSystem*>(systems[type].Get());
		}

		EntityReference& getReference(const SceneSystem& system, const Entity& entity)
		{
			return system.GetReference(entity.GetUID());
		}

		EntityReference* findReference(const SceneSystem* system, const Entity& entity) noexcept
		{
			if (system)
				if (EntityReference* reference = system->GetTemporaryReferenceSafe(entity.GetUID()))
					return reference;
			return entity.TryGetReference();
		}
	}
}
