#pragma once
// An entity pool with the map from UID to each record's current address and
// the counters that hand out new UIDs. Every change of the pool reseeds the
// map from the first changed index and, when records were added, moved or
// removed, calls the refresh callback.

#include "engine/Entity/Runtime/EntityHandle.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "sdk/System/FlatHashMap.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::ecs
{
	class EntityState
	{
	public:
		using RefreshCallback = void (*)(std::uint64_t context);

		EntityState() noexcept = default;
		// The callback is not copied or moved: a constructed state has none,
		// an assigned one keeps its own. Parent handles are re-pointed at this state.
		EntityState(const EntityState& other);
		EntityState(EntityState&& other) noexcept;
		EntityState& operator=(const EntityState& other);
		EntityState& operator=(EntityState&& other) noexcept;
		~EntityState();

		void SetRefreshCallback(std::uint64_t context, RefreshCallback callback) noexcept
		{
			m_refreshContext = context;
			m_refreshCallback = callback;
		}

		// These send no entity messages.
		Entity& AppendEntityDirect(sys::WStringView name, int uid);
		Entity& InsertEntityDirect(const Entity& entity, int uid);
		void InsertPool(EntityPool&& pool);
		void ReserveAdd(std::uint32_t count);
		void RemoveEntity(const Entity& entity);
		void RemoveEntityByUID(int uid);
		// Removal in two steps, for many entities at once: Forget takes the
		// entity out of the UID map and returns its index (records do not
		// move until RemoveForgotten); RemoveForgotten removes the records at
		// the ascending indices and the components of the UIDs the predicate
		// names, and reseeds once.
		std::uint32_t ForgetEntity(const Entity& entity);
		// Takes a UID out of the map, whatever record it names.
		void ForgetUID(int uid) { m_mEntities.Erase(uid); }
		void RemoveForgotten(sys::ArrayView<const std::uint32_t, std::uint32_t> indices, sys::FunctionRef<bool(int)> isRemoved);

		// Records of another pool that must already be found by UID.
		void AddIndirectEntity(Entity& entity);
		void RemoveIndirectEntity(const Entity& entity);
		// Enters the records of the pool from the first index on; returns the pool's count.
		std::uint32_t ReseedExternal(EntityPool& pool, std::uint32_t first);

		Entity* GetEntityByUID(int uid) const;
		// By the handle's UID; the handle's state is not compared.
		Entity* GetEntity(const EntityHandle& handle) const { return GetEntityByUID(handle.GetUID()); }
		bool IsContained(const Entity& entity) const noexcept { return m_pool.IsContained(entity); }
		EntityHandle GetEntityHandle(int uid) const noexcept { return EntityHandle(*this, uid); }
		EntityHandle GetHandle(const Entity& entity) const noexcept { return EntityHandle(*this, entity.GetUID()); }

		EntityPool::EntityView GetEntities() noexcept { return m_pool.GetEntities(); }
		EntityPool::ConstEntityView GetEntities() const noexcept { return m_pool.GetEntities(); }
		EntityPool& GetPool() noexcept { return m_pool; }
		const EntityPool& GetPool() const noexcept { return m_pool; }

		int CreateNextUID() noexcept { return static_cast<int>(m_nextUID++); }
		// -1, -2, -3, ...
		int CreateNextTempUID() noexcept { return static_cast<int>(~m_nextTempUID++); }
		std::uint32_t GetUID() const noexcept { return m_nextUID; }
		void SetUID(std::uint32_t uid) noexcept { m_nextUID = uid; }
		std::uint32_t GetTempUID() const noexcept { return m_nextTempUID; }
		void SetTempUID(std::uint32_t uid) noexcept { m_nextTempUID = uid; }

		void Clear();
		void CopyInterpolateState() { m_pool.CopyInterpolateState(); }
		void CopyInterpolateStateFor(const Entity& entity) { m_pool.CopyInterpolateStateFor(entity); }
		void SetComponentPoolGroup() { m_pool.SetComponentPoolGroup(); }

	private:
		void Reseed(std::uint32_t first);
		void InitSeed();
		void RefreshParentHandles();

		std::uint64_t m_refreshContext = 0;
		RefreshCallback m_refreshCallback = nullptr;
		sys::FlatHashMap<int, Entity*> m_mEntities;
		EntityPool m_pool;
		std::uint32_t m_nextUID = 0;
		std::uint32_t m_nextTempUID = 0;
	};
}
