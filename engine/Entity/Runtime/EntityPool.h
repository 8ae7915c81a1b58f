#pragma once
// The storage of one set of entities: the records in one array (index =
// position), one component pool per registered component type (keyed by
// UID) and one data pool per registered data type (parallel to the records).
// Every operation that appends or removes records returns the first changed
// index: records at or above it are new, moved or gone; those below kept
// their addresses.

#include "engine/Core/Delegate.h"
#include "engine/Entity/Data/ComponentPoolGroup.h"
#include "engine/Entity/Data/DataPoolGroup.h"
#include "engine/Entity/Runtime/Entity.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <utility>

namespace vl::ecs
{
	class BaseComponentPool;
	class BaseData;

	class EntityPool
	{
	public:
		using PoolChangeDelegate = core::Delegate<void, const BaseComponentPool&>;
		using EntityView = sys::ArrayView<Entity, std::uint32_t>;
		using ConstEntityView = sys::ArrayView<const Entity, std::uint32_t>;

		EntityPool() noexcept;
		EntityPool(const EntityPool& other);
		EntityPool(EntityPool&& other) noexcept;
		void operator=(const EntityPool& other);
		EntityPool& operator=(EntityPool&& other) noexcept;
		~EntityPool();

		void SetPoolChangeDelegate(PoolChangeDelegate changeDelegate) noexcept { m_poolChangeDelegate = changeDelegate; }
		// One data pool and one component pool per registered type; called
		// on an empty pool before its first record.
		void SetComponentPoolGroup();

		std::pair<Entity*, std::uint32_t> InsertEntity(sys::WStringView name);
		// A copy of a record of this or another pool under a new UID, without reference.
		std::pair<Entity*, std::uint32_t> InsertEntity(int uid, const Entity& source);
		// Merges the other pool's records (keeping UIDs and references),
		// components and data. The other pool is to be cleared or destroyed
		// afterwards: into an empty pool its records, components and data
		// move whole, elsewhere it keeps its records.
		std::uint32_t Insert(EntityPool&& other);
		void InsertComponents(EntityPool&& other);
		std::uint32_t ReserveAdd(std::uint32_t count);
		std::uint32_t RemoveEntity(Entity& entity);
		// Removes the records at the ascending indices, and the components of
		// the UIDs the predicate names, each store in one pass keeping the
		// order of the rest; returns the first changed index.
		std::uint32_t RemoveEntities(sys::ArrayView<const std::uint32_t, std::uint32_t> indices, sys::FunctionRef<bool(int)> isRemoved);
		void ReplaceEntity(Entity& target, const Entity& source);
		BaseComponent& AttachComponent(int uid, std::uint8_t type);
		void Clear();
		void CopyInterpolateState();
		void CopyInterpolateStateFor(const Entity& entity);

		BaseComponentPool& GetComponentPool(std::uint8_t type) noexcept { return m_componentPools.GetPool(type); }
		const BaseComponentPool& GetComponentPool(std::uint8_t type) const noexcept { return m_componentPools.GetPool(type); }
		const ComponentPoolGroup& GetComponentPools() const noexcept { return m_componentPools; }
		const DataPoolGroup& GetDataPools() const noexcept { return m_dataPools; }

		BaseData& GetData(const Entity& entity, std::uint8_t type) noexcept;
		const BaseData& GetData(const Entity& entity, std::uint8_t type) const noexcept;
		const BaseData& GetData(std::uint32_t index, std::uint8_t type) const noexcept;
		template <class T>
		T& GetData(const Entity& entity) noexcept
		{
			return static_cast<T&>(GetData(entity, T::GetStaticType()));
		}
		template <class T>
		const T& GetData(const Entity& entity) const noexcept
		{
			return static_cast<const T&>(GetData(entity, T::GetStaticType()));
		}
		template <class T>
		T* TryGetComponent(int uid) noexcept
		{
			return static_cast<T*>(m_componentPools.GetPool(T::GetStaticType()).Get(uid));
		}
		template <class T>
		T& GetComponent(int uid) noexcept
		{
			return *TryGetComponent<T>(uid);
		}

		EntityView GetEntities() noexcept { return m_vEntities; }
		ConstEntityView GetEntities() const noexcept { return m_vEntities; }
		Entity& GetEntity(std::uint32_t index) noexcept { return m_vEntities[index]; }
		const Entity& GetEntity(std::uint32_t index) const noexcept { return m_vEntities[index]; }
		std::uint32_t GetEntityIndex(const Entity& entity) const noexcept
		{
			return static_cast<std::uint32_t>(&entity - m_vEntities.Data());
		}
		std::uint32_t GetNumEntities() const noexcept { return m_vEntities.Size(); }
		std::uint32_t GetCapacity() const noexcept { return m_vEntities.Capacity(); }
		bool IsEmpty() const noexcept { return m_vEntities.IsEmpty(); }
		bool IsContained(const Entity& entity) const noexcept;

	private:
		void BindGroup() noexcept;
		void RenamePool() noexcept;
		void CopyEntities(ConstEntityView source);
		void OnComponentPoolChanged(const BaseComponentPool& pool) const { m_poolChangeDelegate.CallSafe(pool); }

		PoolChangeDelegate m_poolChangeDelegate;
		ComponentPoolGroup m_componentPools;
		sys::Vector<Entity, std::uint32_t> m_vEntities;
		DataPoolGroup m_dataPools;
	};
}
