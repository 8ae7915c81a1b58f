#include "engine/Entity/Runtime/EntityWorld.h"

#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/SceneSystem.h"

namespace vl::ecs
{
	namespace
	{
		// The system manager of the manager's scene; null for a world no scene runs.
		const SystemManager* sceneSystemsOf(const EntityManager& manager) noexcept
		{
			const SceneSystem* system = manager.TryGetSystem();
			return system ? &system->GetSystems() : nullptr;
		}
	}

	// ---- spawned entity pool ----

	Entity& SpawnedEntityPool::Spawn(std::uint8_t flags)
	{
		while (!m_vFree.IsEmpty())
		{
			const int uid = m_vFree.Back();
			m_vFree.PopBack();
			Entity* entity = m_pManager->GetEntityByUID(uid);
			// A parked entity can leave the world with its parent; its UID is
			// then dropped and the next one tried.
			if (!entity)
				continue;
			entity->MarkPoolRespawned();
			if (const SystemManager* systems = sceneSystemsOf(*m_pManager))
				systems->RespawnPool(*entity, flags);
			m_vRespawned.PushBack(uid);
			return *m_pManager->GetEntityByUID(uid);
		}
		const int uid = m_pManager->CreateNextTempUID();
		Entity& created = m_pManager->CreateEntity(m_pPrefab->GetName(), uid, m_pPrefab, flags);
		created.MarkPooled();
		return created;
	}

	void SpawnedEntityPool::Despawn(const Entity& entity)
	{
		const int uid = entity.GetUID();
		m_vDespawned.PushBack(uid);
		for (std::uint32_t i = 0; i < m_vRespawned.Size(); ++i)
			if (m_vRespawned[i] == uid)
			{
				m_vRespawned.Erase(i);
				break;
			}
	}

	bool SpawnedEntityPool::Update()
	{
		bool changed = !m_vDespawned.IsEmpty();
		EntityCache& cache = m_pManager->GetEntityCache();
		for (const int uid : m_vDespawned)
		{
			Entity* entity = m_pManager->GetEntityByUID(uid);
			if (!entity)
				continue;
			m_pManager->AnnounceRemoval(*entity);
			// Handlers may have moved the record or removed the entity.
			if (Entity* parked = m_pManager->GetEntityByUID(uid))
			{
				cache.RemoveEntity(*parked);
				m_vFree.PushBack(uid);
			}
		}
		m_vDespawned.Clear();

		if (!m_vRespawned.IsEmpty())
		{
			changed = true;
			for (const int uid : m_vRespawned)
				if (const Entity* entity = m_pManager->GetEntityByUID(uid))
					cache.InsertEntity(*entity, m_pManager->GetState().GetPool());
			m_vRespawned.Clear();
		}

		if (changed)
			m_pManager->GetRuntimeState().onChanged.CallSafe();
		return changed;
	}

	bool SpawnedPoolCache::Update()
	{
		bool changed = false;
		for (auto& entry : m_mPools)
			changed |= entry.second.Update();
		return changed;
	}

	// ---- world ----

	World::World() : m_entities(m_messages) {}

	World::~World() = default;

	SpawnedEntityPool& World::AquirePool(Prefab& prefab)
	{
		if (SpawnedEntityPool* pool = m_pools.Find(prefab))
			return *pool;
		return m_pools.Add(m_entities, prefab);
	}

	World& World::Get(const game::SceneContext& context)
	{
		return SceneSystem::Get(context).GetWorld();
	}

	World& World::GetChecked(const game::SceneContext& context)
	{
		return SceneSystem::GetChecked(context).GetWorld();
	}

	void onSpawnEntity(Entity& entity, const Prefab& prefab, const EntityManager& manager)
	{
		const Entity* templateEntity = impl::getEntityFromPrefab(&prefab);
		const SystemManager* systems = sceneSystemsOf(manager);
		if (templateEntity && systems)
			systems->Spawn(entity, *templateEntity);
	}
}
