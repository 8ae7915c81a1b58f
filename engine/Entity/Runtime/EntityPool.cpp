#include "engine/Entity/Runtime/EntityPool.h"

#include "engine/Entity/Data/BaseComponentPool.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Data/DataPool.h"
#include "engine/Entity/Data/DataRegistry.h"

namespace vl::ecs
{
	EntityPool::EntityPool() noexcept
	{
		BindGroup();
	}

	EntityPool::EntityPool(const EntityPool& other) : m_componentPools(other.m_componentPools), m_dataPools(other.m_dataPools)
	{
		BindGroup();
		CopyEntities(other.m_vEntities);
	}

	EntityPool::EntityPool(EntityPool&& other) noexcept
		: m_poolChangeDelegate(other.m_poolChangeDelegate), m_componentPools(std::move(other.m_componentPools)),
		  m_vEntities(std::move(other.m_vEntities)), m_dataPools(std::move(other.m_dataPools))
	{
		BindGroup();
		RenamePool();
	}

	void EntityPool::operator=(const EntityPool& other)
	{
		if (this == &other)
			return;
		m_componentPools = other.m_componentPools;
		m_dataPools = other.m_dataPools;
		while (!m_vEntities.IsEmpty())
			m_vEntities.PopBack();
		CopyEntities(other.m_vEntities);
	}

	EntityPool& EntityPool::operator=(EntityPool&& other) noexcept
	{
		if (this != &other)
		{
			// Data pools first, then records, then component pools, as in destruction.
			m_dataPools = DataPoolGroup();
			while (!m_vEntities.IsEmpty())
				m_vEntities.PopBack();
			m_poolChangeDelegate = other.m_poolChangeDelegate;
			m_componentPools = std::move(other.m_componentPools);
			m_vEntities = std::move(other.m_vEntities);
			m_dataPools = std::move(other.m_dataPools);
			BindGroup();
			RenamePool();
		}
		return *this;
	}

	EntityPool::~EntityPool() = default;

	void EntityPool::SetComponentPoolGroup()
	{
		DataRegistry::FillDataPool(m_dataPools);
		ComponentRegistry::FillComponentPool(m_componentPools);
	}

	std::pair<Entity*, std::uint32_t> EntityPool::InsertEntity(sys::WStringView name)
	{
		const std::uint32_t count = m_vEntities.Size();
		const bool full = count == m_vEntities.Capacity();
		Entity& entity = m_vEntities.EmplaceBack(name, *this);
		m_dataPools.AddEntity();
		return {&entity, full ? 0u : count};
	}

	std::pair<Entity*, std::uint32_t> EntityPool::InsertEntity(int uid, const Entity& source)
	{
		m_componentPools.InsertEntity(uid, source);
		m_dataPools.InsertEntity(source);
		const std::uint32_t count = m_vEntities.Size();
		const bool full = count == m_vEntities.Capacity();
		// The vector builds the new record before it moves the old ones, so
		// a source inside this array is still intact while it is copied.
		Entity& entity = m_vEntities.EmplaceBack(source, *this);
		entity.ClearReference();
		entity.SetUID(uid);
		return {&entity, full ? 0u : count};
	}

	std::uint32_t EntityPool::Insert(EntityPool&& other)
	{
		// Into an empty pool the other's records move whole (the merge
		// reports index 0, as a reallocation would); the other pool is left
		// without records.
		if (m_vEntities.IsEmpty() && m_vEntities.Capacity() < other.m_vEntities.Size())
		{
			m_vEntities = std::move(other.m_vEntities);
			other.m_vEntities = sys::Vector<Entity, std::uint32_t>();
			RenamePool();
			m_componentPools.InsertComponents(std::move(other.m_componentPools));
			m_dataPools.InsertData(std::move(other.m_dataPools));
			return 0;
		}
		const std::uint32_t first = ReserveAdd(other.GetNumEntities());
		for (const Entity& record : other.m_vEntities)
			m_vEntities.EmplaceBack(record, *this);
		m_componentPools.InsertComponents(std::move(other.m_componentPools));
		m_dataPools.InsertData(std::move(other.m_dataPools));
		return first;
	}

	void EntityPool::InsertComponents(EntityPool&& other)
	{
		m_componentPools.InsertComponents(std::move(other.m_componentPools));
	}

	std::uint32_t EntityPool::ReserveAdd(std::uint32_t count)
	{
		const std::uint32_t current = m_vEntities.Size();
		const std::size_t required = std::size_t(current) + count;
		bool reallocated = false;
		if (required > m_vEntities.Capacity())
		{
			m_vEntities.Reserve(required);
			reallocated = true;
		}
		m_dataPools.Reserve(static_cast<std::uint32_t>(required));
		return reallocated ? 0u : current;
	}

	std::uint32_t EntityPool::RemoveEntity(Entity& entity)
	{
		m_componentPools.RemoveEntity(entity);
		const std::uint32_t index = GetEntityIndex(entity);
		m_vEntities.Erase(index);
		m_dataPools.RemoveEntity(index);
		return index;
	}

	std::uint32_t EntityPool::RemoveEntities(sys::ArrayView<const std::uint32_t, std::uint32_t> indices, sys::FunctionRef<bool(int)> isRemoved)
	{
		if (indices.IsEmpty())
			return m_vEntities.Size();
		m_componentPools.RemoveEntities(isRemoved);
		std::uint32_t next = 0;
		std::uint32_t kept = indices[0];
		for (std::uint32_t i = indices[0]; i < m_vEntities.Size(); ++i)
		{
			if (next < indices.Size() && indices[next] == i)
			{
				++next;
				continue;
			}
			m_vEntities[kept++] = std::move(m_vEntities[i]);
		}
		while (m_vEntities.Size() > kept)
			m_vEntities.PopBack();
		m_dataPools.RemoveEntities(indices);
		return indices[0];
	}

	void EntityPool::ReplaceEntity(Entity& target, const Entity& source)
	{
		m_componentPools.ReplaceEntity(target, source);
		m_dataPools.ReplaceEntity(GetEntityIndex(target), source);
	}

	BaseComponent& EntityPool::AttachComponent(int uid, std::uint8_t type)
	{
		return m_componentPools.GetPool(type).Attach(uid);
	}

	void EntityPool::Clear()
	{
		while (!m_vEntities.IsEmpty())
			m_vEntities.PopBack();
		m_componentPools.Clear();
		m_dataPools.Clear();
	}

	void EntityPool::CopyInterpolateState()
	{
		m_componentPools.CopyInterpolateState();
		m_dataPools.CopyInterpolateState();
	}

	void EntityPool::CopyInterpolateStateFor(const Entity& entity)
	{
		m_componentPools.CopyInterpolateStateFor(entity.GetUID());
		m_dataPools.CopyInterpolateStateFor(GetEntityIndex(entity));
	}

	BaseData& EntityPool::GetData(const Entity& entity, std::uint8_t type) noexcept
	{
		return m_dataPools.GetPool(type).Get(GetEntityIndex(entity));
	}

	const BaseData& EntityPool::GetData(const Entity& entity, std::uint8_t type) const noexcept
	{
		return m_dataPools.GetPool(type).Get(GetEntityIndex(entity));
	}

	const BaseData& EntityPool::GetData(std::uint32_t index, std::uint8_t type) const noexcept
	{
		return m_dataPools.GetPool(type).Get(index);
	}

	bool EntityPool::IsContained(const Entity& entity) const noexcept
	{
		const Entity* first = m_vEntities.Data();
		// Compared as addresses: a record of another pool is no element of this array.
		const auto address = reinterpret_cast<std::uintptr_t>(&entity);
		const auto begin = reinterpret_cast<std::uintptr_t>(first);
		return address >= begin && address < begin + std::uintptr_t(m_vEntities.Size()) * sizeof(Entity);
	}

	void EntityPool::BindGroup() noexcept
	{
		m_componentPools.SetChangeDelegate(ComponentPoolGroup::ChangeDelegate::Bind<&EntityPool::OnComponentPoolChanged>(this));
	}

	void EntityPool::RenamePool() noexcept
	{
		for (Entity& entity : m_vEntities)
			entity.m_pPool = this;
	}

	void EntityPool::CopyEntities(ConstEntityView source)
	{
		m_vEntities.Reserve(std::size_t(m_vEntities.Size()) + source.Size());
		for (const Entity& record : source)
			m_vEntities.EmplaceBack(record, *this);
	}
}
