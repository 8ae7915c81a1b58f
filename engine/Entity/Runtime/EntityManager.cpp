#include "engine/Entity/Runtime/EntityManager.h"

#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/ComponentAction.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/MessageManager.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Game/SceneContext.h"

#include <algorithm>

namespace vl::ecs
{
	namespace
	{
		// Handles of every descendant, depth first: taken before any message
		// is sent, since handlers may move records.
		sys::Vector<EntityHandle, std::uint32_t> descendantsOf(Entity& entity)
		{
			sys::Vector<EntityHandle, std::uint32_t> handles;
			// Most entities have no children: no walk is started for them.
			const ParentData& record = ParentData::Get(entity);
			if (record.GetChildren().IsEmpty())
				return handles;
			for (const EntityHandle& child : record.GetAllChildren())
				handles.PushBack(child);
			return handles;
		}

		// Handles of every composite entity, taken before any message is sent.
		sys::Vector<EntityHandle, std::uint32_t> compositesOf(Entity& entity)
		{
			sys::Vector<EntityHandle, std::uint32_t> handles;
			const ParentData& record = ParentData::Get(entity);
			if (!record.HasComposites())
				return handles;
			for (const EntityHandle& composite : record.GetAllComposites())
				handles.PushBack(composite);
			return handles;
		}

		const EntityNameMap& emptyNames()
		{
			static const EntityNameMap names;
			return names;
		}
	}

	EntityManager::EntityManager(const MessageManager& messages) : m_pMessages(&messages)
	{
		m_state.GetPool().SetPoolChangeDelegate(EntityPool::PoolChangeDelegate::Bind<&EntityManager::RefreshComponents>(this));
		m_state.SetRefreshCallback(reinterpret_cast<std::uint64_t>(this), &EntityManager::refreshEntities);
		m_pRuntimeState = sys::makePointer<EntityRuntimeState>(*this);
	}

	EntityManager::~EntityManager() = default;

	Entity& EntityManager::CreateEntity(sys::WStringView name, int uid, Prefab* prefab, std::uint8_t flags)
	{
		m_pRuntimeState->ReserveForSpawn(impl::countSpawnedEntities(prefab));
		Entity& root = impl::createEntityWithPrefab(
			m_state, prefab, [&]() -> Entity& { return m_pRuntimeState->InsertNewEntity(name, uid); },
			[this](const Entity& source, int childUid, sys::FunctionRef<void(Entity&)> created) -> Entity&
			{ return InsertEntity(source, childUid, created); },
			nullptr, emptyNames(), false);
		const EntityHandle handle = GetHandle(root);
		OnEntityCreation(root, flags);
		return *handle.Get();
	}

	Entity& EntityManager::CreateEntityDirect(sys::WStringView name, int uid, Prefab* prefab, const EntityNameMap& names, bool flag, bool silent)
	{
		Entity& created = impl::createEntityInState(
			m_state, prefab, [&]() -> Entity& { return m_state.AppendEntityDirect(name, uid); },
			[this, silent](const Entity& source, int childUid, sys::FunctionRef<void(Entity&)> done) -> Entity&
			{
				const EntityHandle child = GetHandle(InsertEntityDirect(source, childUid, silent));
				done(*child.Get());
				return *child.Get();
			},
			nullptr, names, flag);
		const EntityHandle handle = GetHandle(created);
		OnEntityCreation(created, 0);
		Entity& root = *handle.Get();
		if (root.IsActive())
			m_cache.InsertEntity(root, m_state.GetPool());
		if (!silent)
		{
			SendCreated(handle);
			EntityAction<InitializedEntityAction>::SendVolatile(*m_pMessages, handle);
		}
		return *handle.Get();
	}

	Entity& EntityManager::InsertEntity(const Entity& source, int uid, sys::FunctionRef<void(Entity&)> created)
	{
		Entity& entity = m_pRuntimeState->InsertEntity(source, uid);
		if (created)
			created(entity);
		const EntityHandle handle = GetHandle(*m_state.GetEntityByUID(uid));
		OnEntityCreation(*handle.Get(), 0);
		return *handle.Get();
	}

	Entity& EntityManager::InsertEntityDirect(const Entity& source, int uid, bool silent)
	{
		const bool active = source.IsActive();
		const EntityHandle handle = GetHandle(m_state.InsertEntityDirect(source, uid));
		OnEntityCreation(*handle.Get(), 0);
		if (!silent)
		{
			SendCreated(handle);
			EntityAction<InitializedEntityAction>::SendVolatile(*m_pMessages, handle);
		}
		Entity& entity = *handle.Get();
		if (active)
			m_cache.InsertEntity(entity, m_state.GetPool());
		return entity;
	}

	void EntityManager::OnEntityCreation(Entity& entity, std::uint8_t flags)
	{
		const EntityHandle handle = GetHandle(entity);
		EntityAction<PreCreateEntityAction>::SendVolatile(*m_pMessages, handle, flags);
		if (Entity* created = handle.Get())
			ParentData::Get(*created).SetSelf(handle);
	}

	// Create and post-create for a creation that needs no start mark (direct ones).
	void EntityManager::SendCreated(const EntityHandle& handle)
	{
		EntityAction<CreateEntityAction>::SendVolatile(*m_pMessages, handle);
		EntityAction<PostCreateEntityAction>::SendVolatile(*m_pMessages, handle);
	}

	void EntityManager::PostCreateEntity(Entity& entity)
	{
		const EntityHandle handle = GetHandle(entity);
		const sys::Vector<EntityHandle, std::uint32_t> composites = compositesOf(entity);
		entity.MarkStarted();
		EntityAction<CreateEntityAction>::SendVolatile(*m_pMessages, handle);
		for (const EntityHandle& composite : composites)
			EntityAction<CreateEntityAction>::SendVolatile(*m_pMessages, composite);
		EntityAction<PostCreateEntityAction>::SendVolatile(*m_pMessages, handle);
		for (const EntityHandle& composite : composites)
			EntityAction<PostCreateEntityAction>::SendVolatile(*m_pMessages, composite);
	}

	void EntityManager::PostCreateEntity_Pre(Entity& entity)
	{
		const EntityHandle handle = GetHandle(entity);
		entity.MarkStarted();
		EntityAction<CreateEntityAction>::SendVolatile(*m_pMessages, handle);
		Entity* started = handle.Get();
		if (!started || !ParentData::Get(*started).HasComposites())
			return;
		for (const EntityHandle& composite : ParentData::Get(*started).GetAllComposites())
			EntityAction<CreateEntityAction>::SendVolatile(*m_pMessages, composite);
	}

	void EntityManager::PostCreateEntity_Post(Entity& entity)
	{
		const EntityHandle handle = GetHandle(entity);
		const sys::Vector<EntityHandle, std::uint32_t> composites = compositesOf(entity);
		EntityAction<PostCreateEntityAction>::SendVolatile(*m_pMessages, handle);
		for (const EntityHandle& composite : composites)
			EntityAction<PostCreateEntityAction>::SendVolatile(*m_pMessages, composite);
	}

	void EntityManager::ActivateEntity(Entity& entity, bool active)
	{
		if (entity.IsPendingRemoval())
			return;
		EntityRuntimeState& runtime = *m_pRuntimeState;
		auto report = [&runtime, active](Entity& changed) { runtime.RecordEntityActive(changed, active); };
		ParentData::UpdateEntityActive(entity, active, report);
	}

	void EntityManager::_OnEntityActiveChanged(Entity& entity)
	{
		m_pRuntimeState->RecordEntityActive(entity, entity.IsActive());
	}

	void EntityManager::NotifyActiveChanged(Entity& entity, bool active)
	{
		if (active)
			EntityAction<EnableEntityAction>::Send(*m_pMessages, entity);
		else
			EntityAction<DisableEntityAction>::Send(*m_pMessages, entity);
	}

	void EntityManager::ActivateComponent(Entity& entity, std::uint8_t type, bool active)
	{
		if (entity.IsComponentActive(type) == active || !entity.HasComponent(type))
			return;
		entity.SetComponentActive(type, active);
		if (entity.IsActive())
			m_pRuntimeState->RecordComponentActive(entity, type, active);
	}

	BaseComponent& EntityManager::AttachComponent(Entity& entity, std::uint8_t type)
	{
		BaseComponent& component = m_pRuntimeState->AttachComponent(entity, type);
		ComponentAction<AttachComponentAction>::Send(*m_pMessages, entity, component);
		return component;
	}

	void EntityManager::DetachComponent(Entity& entity, std::uint8_t type)
	{
		if (entity.HasComponent(type))
			m_pRuntimeState->DetachComponent(entity, type);
	}

	void EntityManager::RemoveEntity(Entity& entity)
	{
		const EntityHandle handle = GetHandle(entity);
		if (!entity.IsPooled())
			m_pRuntimeState->QueueRemoval(handle);
		const sys::Vector<EntityHandle, std::uint32_t> descendants = descendantsOf(entity);
		const bool started = entity.IsStarted();
		entity.MarkRemoved();
		if (started)
			EntityAction<RequestRemoveEntityAction>::SendVolatile(*m_pMessages, handle, false);
		for (const EntityHandle& descendant : descendants)
		{
			Entity* child = descendant.Get();
			if (!child || child->IsPendingRemoval())
				continue;
			const bool childStarted = child->IsStarted();
			child->MarkRemoved();
			if (childStarted)
				EntityAction<RequestRemoveEntityAction>::SendVolatile(*m_pMessages, descendant, false);
		}
	}

	void EntityManager::RemoveEntityDirect(Entity& entity, bool sendRemoveMessage)
	{
		BeginRemovalBatch();
		const EntityHandle handle = GetHandle(entity);
		if (sendRemoveMessage)
			EntityAction<RemoveEntityAction>::SendVolatile(*m_pMessages, handle, false);
		EntityAction<PostRemoveEntityAction>::SendVolatile(*m_pMessages, handle);
		if (Entity* removed = handle.Get())
		{
			ParentData::Get(*removed).RemoveFromParent();
			const std::uint32_t childCount = ParentData::Get(*removed).GetChildren().Size();
			for (std::uint32_t i = 0; i < childCount; ++i)
			{
				Entity* parent = handle.Get();
				if (!parent || ParentData::Get(*parent).GetChildren().IsEmpty())
					break;
				Entity* child = ParentData::Get(*parent).GetChildren()[0].Get();
				if (!child)
					break;
				RemoveEntityDirect(*child, sendRemoveMessage);
			}
			removed = handle.Get();
			if (removed)
			{
				// A record without reference (a world no scene runs, a copied
				// record) has nothing to clear.
				if (EntityReference* reference = removed->TryGetReference())
					reference->SetOwnedObject(nullptr);
				m_sRemovedUIDs.Insert(removed->GetUID());
				m_vRemovedIndices.PushBack(m_state.ForgetEntity(*removed));
			}
		}
		EndRemovalBatch();
	}

	void EntityManager::EndRemovalBatch()
	{
		if (--m_removalDepth != 0 || m_vRemovedIndices.IsEmpty())
			return;
		// Removals in record order (the common case) need no sorting.
		if (!std::is_sorted(m_vRemovedIndices.begin(), m_vRemovedIndices.end()))
			std::sort(m_vRemovedIndices.begin(), m_vRemovedIndices.end());
		const auto isRemoved = [this](int uid) { return m_sRemovedUIDs.Contains(uid); };
		m_cache.RemoveEntities(isRemoved);
		m_state.RemoveForgotten(m_vRemovedIndices, isRemoved);
		// A handler that appended records during the batch may have moved the
		// storage, and the reseed then entered the removed records again.
		m_sRemovedUIDs.ForEach([this](int uid) { m_state.ForgetUID(uid); });
		m_vRemovedIndices.Clear();
		m_sRemovedUIDs.Clear();
	}

	void EntityManager::AnnounceRemoval(Entity& entity)
	{
		const EntityHandle handle = GetHandle(entity);
		const sys::Vector<EntityHandle, std::uint32_t> descendants = descendantsOf(entity);
		EntityAction<PreRemoveEntityAction>::SendVolatile(*m_pMessages, handle, false);
		for (const EntityHandle& descendant : descendants)
			EntityAction<PreRemoveEntityAction>::SendVolatile(*m_pMessages, descendant, false);
		EntityAction<BeginRemoveEntityAction>::SendVolatile(*m_pMessages, handle, false);
		for (const EntityHandle& descendant : descendants)
			EntityAction<BeginRemoveEntityAction>::SendVolatile(*m_pMessages, descendant, false);
	}

	void EntityManager::Clear()
	{
		sys::Vector<EntityHandle, std::uint32_t> handles;
		for (const Entity& entity : m_state.GetEntities())
			handles.PushBack(GetHandle(entity));
		for (const EntityHandle& handle : handles)
			EntityAction<RemoveEntityAction>::SendVolatile(*m_pMessages, handle, true);
		for (const EntityHandle& handle : handles)
			EntityAction<PostRemoveEntityAction>::SendVolatile(*m_pMessages, handle);
		m_state.Clear();
		m_pRuntimeState->Clear();
		m_cache.Clear();
	}

	bool EntityManager::PrepareUpdate()
	{
		const bool changed = m_pRuntimeState->Update();
		m_state.CopyInterpolateState();
		return changed;
	}

	bool EntityManager::UpdateRuntimeState()
	{
		return m_pRuntimeState->Update();
	}

	void EntityManager::SetSceneContext(const game::SceneContext& context)
	{
		m_pSceneSystem = context.IsValid() ? &SceneSystem::Get(context) : nullptr;
		m_cache.SetSceneSystem(m_pSceneSystem);
	}

	bool EntityManager::IsContained(const Entity& entity) const noexcept
	{
		return m_state.IsContained(entity) || (isTemporary(entity) && m_pRuntimeState->IsContained(entity));
	}

	void EntityManager::ApplyState(const EntityState& state)
	{
		m_state = state;
		m_state.CopyInterpolateState();
	}

	void EntityManager::refreshEntities(std::uint64_t manager)
	{
		reinterpret_cast<EntityManager*>(manager)->RefreshEntities();
	}

	void EntityManager::RefreshEntities()
	{
		m_refreshListener.CallSafe();
		m_cache.RefreshEntities(m_state);
	}
}
