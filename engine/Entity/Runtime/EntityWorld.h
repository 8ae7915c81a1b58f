#pragma once
// The entity world of one running scene: its message manager, its entity
// manager, and the pools that recycle entities spawned from prefabs. A
// despawned pooled entity is not destroyed but parked with its components;
// the next spawn of the same prefab hands it out again.

#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/MessageManager.h"
#include "sdk/System/SmallMap.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::game
{
	class SceneContext;
}

namespace vl::ecs
{
	class Entity;
	class Prefab;

	class SpawnedEntityPool
	{
	public:
		SpawnedEntityPool(EntityManager& manager, Prefab& prefab) noexcept : m_pManager(&manager), m_pPrefab(&prefab) {}

		// A parked entity (last parked first) started again, or else a new
		// pending entity named after the prefab.
		Entity& Spawn(std::uint8_t flags);
		// Called right before the entity manager removes the entity.
		void Despawn(const Entity& entity);
		// Parks the entities given back and returns the handed-out ones to
		// the entity cache; true when anything changed.
		bool Update();

		Prefab& GetPrefab() const noexcept { return *m_pPrefab; }
		sys::ArrayView<const int, std::uint32_t> GetFreeUIDs() const noexcept { return m_vFree; }
		sys::ArrayView<const int, std::uint32_t> GetRespawnedUIDs() const noexcept { return m_vRespawned; }
		sys::ArrayView<const int, std::uint32_t> GetDespawnedUIDs() const noexcept { return m_vDespawned; }

	private:
		EntityManager* m_pManager;
		Prefab* m_pPrefab;
		sys::Vector<int, std::uint32_t> m_vFree;
		sys::Vector<int, std::uint32_t> m_vRespawned;
		sys::Vector<int, std::uint32_t> m_vDespawned;
	};

	// One pool per prefab, in order of first use; at most 255.
	class SpawnedPoolCache
	{
	public:
		using Pools = sys::SmallMap<const Prefab*, SpawnedEntityPool, std::uint8_t>;

		SpawnedEntityPool* Find(const Prefab& prefab) noexcept { return m_mPools.Find(&prefab); }
		SpawnedEntityPool& Add(EntityManager& manager, Prefab& prefab) { return m_mPools.Emplace(&prefab, SpawnedEntityPool(manager, prefab)); }
		// Every pool's update in cache order; true when any changed.
		bool Update();
		const Pools& GetPools() const noexcept { return m_mPools; }

	private:
		Pools m_mPools;
	};

	class World
	{
	public:
		World();
		World(const World&) = delete;
		World& operator=(const World&) = delete;
		~World();

		EntityManager& GetEntities() noexcept { return m_entities; }
		const EntityManager& GetEntities() const noexcept { return m_entities; }
		MessageManager& GetMessages() noexcept { return m_messages; }
		const MessageManager& GetMessages() const noexcept { return m_messages; }
		SpawnedPoolCache& GetPools() noexcept { return m_pools; }

		// The prefab's pool, made on first use.
		SpawnedEntityPool& AquirePool(Prefab& prefab);

		// The world of the context's running scene; the context must have one.
		static World& Get(const game::SceneContext& context);
		// Throws VLRuntimeError when the context has no scene runtime.
		static World& GetChecked(const game::SceneContext& context);

	private:
		MessageManager m_messages;
		EntityManager m_entities;
		SpawnedPoolCache m_pools;
	};

	// Lets the data systems copy spawn data from the prefab's template
	// entity into a newly spawned entity.
	void onSpawnEntity(Entity& entity, const Prefab& prefab, const EntityManager& manager);
}
