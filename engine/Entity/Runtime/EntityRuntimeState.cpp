#include "engine/Entity/Runtime/EntityRuntimeState.h"

#include "engine/Entity/Data/BaseComponentPool.h"
#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Runtime/ComponentAction.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/MessageManager.h"
#include "engine/Entity/Runtime/ParentData.h"

#include <algorithm>
#include <utility>

namespace vl::ecs
{
	namespace
	{
		template <class T>
		sys::Vector<T, std::uint32_t> takeAll(sys::Vector<T, std::uint32_t>& list) noexcept
		{
			sys::Vector<T, std::uint32_t> taken(std::move(list));
			list = sys::Vector<T, std::uint32_t>();
			return taken;
		}
	}

	EntityRuntimeState::EntityRuntimeState(EntityManager& manager) : m_pManager(&manager)
	{
		m_pendingPool.ReserveAdd(50);
		m_pendingPool.SetPoolChangeDelegate(EntityPool::PoolChangeDelegate::Bind<&EntityRuntimeState::RefreshPendingComponents>(this));
	}

	// Grows the pending pool at least by doubling: spawning one entity at a
	// time would otherwise reallocate (and move every pending record) on
	// every creation.
	void EntityRuntimeState::ReserveForSpawn(std::uint32_t count)
	{
		const std::uint32_t size = m_pendingPool.GetNumEntities();
		const std::uint32_t capacity = m_pendingPool.GetCapacity();
		const std::uint32_t request = std::uint64_t(size) + count > capacity ? std::max(count, capacity) : count;
		RegisterInsertedEntities(m_pendingPool.ReserveAdd(request));
	}

	Entity& EntityRuntimeState::InsertNewEntity(sys::WStringView name, int uid)
	{
		auto [entity, first] = m_pendingPool.InsertEntity(name);
		entity->SetUID(uid);
		RegisterInsertedEntities(first);
		return *entity;
	}

	Entity& EntityRuntimeState::InsertEntity(const Entity& source, int uid)
	{
		auto [entity, first] = m_pendingPool.InsertEntity(uid, source);
		RegisterInsertedEntities(first);
		return *entity;
	}

	void EntityRuntimeState::RegisterInsertedEntities(std::uint32_t first)
	{
		EntityState& state = m_pManager->GetState();
		const std::uint32_t count = m_pendingPool.GetNumEntities();
		for (std::uint32_t index = first; index < count; ++index)
			state.AddIndirectEntity(m_pendingPool.GetEntity(index));
		if (count != 0 && first + 1 < count)
			onEntitiesMoved.CallSafe();
	}

	void EntityRuntimeState::RefreshPendingComponents(const BaseComponentPool& pool)
	{
		BaseComponentPool& pending = const_cast<BaseComponentPool&>(pool);
		BaseComponentPool& world = m_pManager->GetState().GetPool().GetComponentPool(pool.GetType());
		for (int uid : pool.GetParentUIDs())
			world.UpdateReference(uid, pending.Get(uid));
	}

	BaseComponent& EntityRuntimeState::AttachComponent(Entity& entity, std::uint8_t type)
	{
		if (BaseComponent* existing = entity.GetComponent(type))
		{
			entity.GetPool().GetComponentPool(type).Reset(*existing);
			return *existing;
		}
		BaseComponent& component = m_pendingPool.AttachComponent(entity.GetUID(), type);
		// The entity finds a component that waits in the pending pool through
		// a reference entry in its own pool.
		if (!m_pendingPool.IsContained(entity))
			entity.GetPool().GetComponentPool(type).AddReference(entity.GetUID(), component);
		m_vAttached.PushBack({m_pManager->GetHandle(entity), type});
		return component;
	}

	void EntityRuntimeState::DetachComponent(Entity& entity, std::uint8_t type)
	{
		m_vDetached.PushBack({m_pManager->GetHandle(entity), type});
	}

	void EntityRuntimeState::RecordComponentActive(Entity& entity, std::uint8_t type, bool active)
	{
		m_vComponentActivations.PushBack({active, type, m_pManager->GetHandle(entity)});
	}

	void EntityRuntimeState::RecordEntityActive(Entity& entity, bool active)
	{
		if (m_pendingPool.IsContained(entity))
		{
			m_vPendingActivations.PushBack({entity.GetUID(), active});
			return;
		}
		for (std::uint32_t i = 0; i < m_vActivations.Size(); ++i)
			if (m_vActivations[i].handle.GetUID() == entity.GetUID())
			{
				// Two opposite requests before an update cancel.
				if (!active)
					entity.SetPendingActivation(false);
				m_vActivations.Erase(i);
				return;
			}
		if (active)
			entity.SetPendingActivation(true);
		m_vActivations.PushBack({m_pManager->GetHandle(entity), active, entity.GetMask()});
	}

	bool EntityRuntimeState::Update()
	{
		bool ran = false;
		bool structural = false;
		for (;;)
		{
			const bool pass = !m_vRemovals.IsEmpty() || !m_vActivations.IsEmpty() || !m_pendingPool.IsEmpty();
			if (!pass && m_vComponentActivations.IsEmpty() && m_vAttached.IsEmpty() && m_vDetached.IsEmpty() &&
				m_vPendingActivations.IsEmpty())
				break;
			ran = true;
			structural = structural || pass;
			PublishNewEntities();
			ApplyActivations();
			ProcessRemovals();
		}
		if (ran)
			onChanged.CallSafe();
		return structural;
	}

	void EntityRuntimeState::PublishNewEntities()
	{
		EntityState& state = m_pManager->GetState();
		EntityPool& world = state.GetPool();
		EntityCache& cache = m_pManager->GetEntityCache();
		const MessageManager& messages = m_pManager->GetMessages();
		const bool wasEmpty = m_pendingPool.IsEmpty();
		if (!wasEmpty)
		{
			const std::uint32_t first = world.GetNumEntities();
			state.InsertPool(std::move(m_pendingPool));
			// Emptied before any handler runs, so that entities created by
			// the handlers wait for the next pass instead of being dropped.
			m_pendingPool.Clear();
			sys::Vector<EntityHandle, std::uint32_t> published;
			published.Reserve(world.GetNumEntities() - first);
			for (std::uint32_t index = first; index < world.GetNumEntities(); ++index)
				published.PushBack(state.GetHandle(world.GetEntity(index)));
			for (const EntityHandle& handle : published)
			{
				Entity* entity = handle.Get();
				if (!entity)
					continue;
				if (entity->IsActive())
					cache.InsertEntity(*entity, world);
				EntityAction<InitializedEntityAction>::SendVolatile(messages, handle);
			}
		}
		if (m_vAttached.IsEmpty())
			return;
		if (wasEmpty)
		{
			world.InsertComponents(std::move(m_pendingPool));
			m_pendingPool.Clear();
		}
		for (const ComponentEntry& entry : takeAll(m_vAttached))
		{
			Entity* entity = entry.handle.Get();
			if (!entity)
				continue;
			entity->ActivateComponent(entry.type);
			if (entity->IsActive() && entity->IsComponentActive(entry.type))
				cache.InsertEntity(*entity, world, entry.type);
		}
	}

	void EntityRuntimeState::ApplyActivations()
	{
		EntityCache& cache = m_pManager->GetEntityCache();
		const EntityPool& world = m_pManager->GetState().GetPool();
		while (!m_vActivations.IsEmpty())
			for (const Activation& activation : takeAll(m_vActivations))
			{
				Entity* entity = activation.handle.Get();
				if (!entity)
					continue;
				if (activation.active)
				{
					entity->SetPendingActivation(false);
					cache.InsertEntity(*entity, world, std::bitset<64>(activation.mask));
				}
				else
					cache.RemoveEntity(*entity, std::bitset<64>(activation.mask));
				m_pManager->NotifyActiveChanged(*entity, activation.active);
			}
		for (const PendingActivation& activation : takeAll(m_vPendingActivations))
			if (Entity* entity = m_pManager->GetEntityByUID(activation.uid))
				m_pManager->NotifyActiveChanged(*entity, activation.active);
		for (const ComponentActivation& activation : takeAll(m_vComponentActivations))
		{
			Entity* entity = activation.handle.Get();
			if (!entity)
				continue;
			if (activation.active)
				cache.InsertEntity(*entity, world, activation.type);
			else
				cache.RemoveEntity(*entity, world, activation.type);
			const BaseComponent* component = entity->GetComponent(activation.type);
			if (!component)
				continue;
			if (activation.active)
				ComponentAction<EnableComponentAction>::Send(m_pManager->GetMessages(), *entity, *component);
			else
				ComponentAction<DisableComponentAction>::Send(m_pManager->GetMessages(), *entity, *component);
		}
	}

	void EntityRuntimeState::ProcessRemovals()
	{
		while (!m_vRemovals.IsEmpty())
		{
			const sys::Vector<EntityHandle, std::uint32_t> batch = takeAll(m_vRemovals);
			for (const EntityHandle& handle : batch)
				if (Entity* entity = handle.Get())
					m_pManager->AnnounceRemoval(*entity);
			// The whole batch leaves storage together.
			m_pManager->BeginRemovalBatch();
			for (const EntityHandle& handle : batch)
				if (Entity* entity = handle.Get())
					RemoveEntityNow(*entity, false);
			m_pManager->EndRemovalBatch();
		}

		EntityCache& cache = m_pManager->GetEntityCache();
		const EntityPool& world = m_pManager->GetState().GetPool();
		for (const ComponentEntry& entry : takeAll(m_vDetached))
		{
			Entity* entity = entry.handle.Get();
			if (!entity)
				continue;
			if (const BaseComponent* component = entity->GetComponent(entry.type))
				ComponentAction<DetachComponentAction>::Send(m_pManager->GetMessages(), *entity, *component);
			entity = entry.handle.Get();
			if (!entity)
				continue;
			const ComponentEntry* attached = nullptr;
			for (const ComponentEntry& candidate : m_vAttached)
				if (candidate.handle == entry.handle && candidate.type == entry.type)
				{
					attached = &candidate;
					break;
				}
			if (!attached)
			{
				entity->SetComponentActive(entry.type, false);
				cache.RemoveEntity(*entity, world, entry.type);
				entity->DetachComponent(entry.type);
				continue;
			}
			m_vAttached.Erase(attached);
			DropAttached(*entity, entry.type);
			entity->SetComponentActive(entry.type, false);
		}
	}

	void EntityRuntimeState::DropAttached(const Entity& entity, int type)
	{
		const int uid = entity.GetUID();
		for (std::uint8_t component = 0; component < m_pendingPool.GetComponentPools().GetNumPools(); ++component)
		{
			if (type >= 0 && component != type)
				continue;
			BaseComponentPool& pending = m_pendingPool.GetComponentPool(component);
			if (!pending.Has(uid))
				continue;
			// Dropped from the pending pool too: left there it would join the
			// world with the next published components.
			if (!m_pendingPool.IsContained(entity))
				const_cast<Entity&>(entity).GetPool().GetComponentPool(component).RemoveReference(uid);
			pending.Remove(uid);
		}
	}

	void EntityRuntimeState::RemoveEntityNow(Entity& entity, bool isChild)
	{
		const MessageManager& messages = m_pManager->GetMessages();
		if (!m_pendingPool.IsContained(entity))
		{
			bool attached = false;
			for (std::uint32_t i = m_vAttached.Size(); i-- > 0;)
				if (m_vAttached[i].handle.GetUID() == entity.GetUID())
				{
					m_vAttached.Erase(i);
					attached = true;
				}
			if (attached)
				DropAttached(entity, -1);
			m_pManager->RemoveEntityDirect(entity, true);
			return;
		}

		const EntityHandle handle = m_pManager->GetHandle(entity);
		if (EntityReference* reference = entity.TryGetReference())
			reference->SetOwnedObject(nullptr);
		EntityAction<RemoveEntityAction>::SendVolatile(messages, handle, false);
		EntityAction<PostRemoveEntityAction>::SendVolatile(messages, handle);
		Entity* removed = handle.Get();
		if (!removed)
			return;
		sys::Vector<EntityHandle, std::uint32_t> children;
		for (const EntityHandle& child : ParentData::Get(*removed).GetChildren())
			children.PushBack(child);
		for (const EntityHandle& child : children)
			if (Entity* childEntity = child.Get())
				RemoveEntityNow(*childEntity, true);
		removed = handle.Get();
		if (!removed)
			return;
		if (!isChild)
		{
			const auto notQueued = [this](Entity& parent)
			{
				for (const EntityHandle& queued : m_vRemovals)
					if (queued == parent)
						return false;
				return true;
			};
			ParentData::Get(*removed).RemoveFromParentLazy([&handle] { return handle; }, notQueued);
		}
		EntityState& state = m_pManager->GetState();
		state.RemoveIndirectEntity(*removed);
		const std::uint32_t first = m_pendingPool.RemoveEntity(*removed);
		state.ReseedExternal(m_pendingPool, first);
	}

	void EntityRuntimeState::RemoveSpawnEntity(Entity& entity)
	{
		const EntityHandle handle = m_pManager->GetHandle(entity);
		ParentData::Get(entity).RemoveFromParent();
		sys::Vector<EntityHandle, std::uint32_t> descendants;
		if (!ParentData::Get(entity).GetChildren().IsEmpty())
			for (const EntityHandle& child : ParentData::Get(entity).GetAllChildren())
				descendants.PushBack(child);
		const MessageManager& messages = m_pManager->GetMessages();
		EntityAction<PostRemoveEntityAction>::SendVolatile(messages, handle);
		for (const EntityHandle& descendant : descendants)
			EntityAction<PostRemoveEntityAction>::SendVolatile(messages, descendant);
		EntityState& state = m_pManager->GetState();
		const auto removeOne = [&](const EntityHandle& target)
		{
			Entity* removed = target.Get();
			if (!removed || !m_pendingPool.IsContained(*removed))
				return;
			state.RemoveIndirectEntity(*removed);
			state.ReseedExternal(m_pendingPool, m_pendingPool.RemoveEntity(*removed));
		};
		for (std::uint32_t i = descendants.Size(); i-- > 0;)
			removeOne(descendants[i]);
		removeOne(handle);
	}

	void EntityRuntimeState::Clear()
	{
		m_vRemovals.Clear();
		m_vAttached.Clear();
		m_vDetached.Clear();
		m_vActivations.Clear();
		m_vPendingActivations.Clear();
		m_vComponentActivations.Clear();
		m_pendingPool.Clear();
	}
}
