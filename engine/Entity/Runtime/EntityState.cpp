#include "engine/Entity/Runtime/EntityState.h"

#include "engine/Entity/Data/DataPool.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Runtime/ParentData.h"

#include <algorithm>

namespace vl::ecs
{
	Entity* EntityHandle::Get() const
	{
		return m_pState ? m_pState->GetEntity(*this) : nullptr;
	}

	EntityState::EntityState(const EntityState& other)
		: m_pool(other.m_pool), m_nextUID(other.m_nextUID), m_nextTempUID(other.m_nextTempUID)
	{
		InitSeed();
		RefreshParentHandles();
	}

	EntityState::EntityState(EntityState&& other) noexcept
		: m_mEntities(std::move(other.m_mEntities)), m_pool(std::move(other.m_pool)), m_nextUID(other.m_nextUID),
		  m_nextTempUID(other.m_nextTempUID)
	{
		other.m_nextUID = 0;
		other.m_nextTempUID = 0;
		RefreshParentHandles();
	}

	EntityState& EntityState::operator=(const EntityState& other)
	{
		if (this == &other)
			return *this;
		m_pool = other.m_pool;
		m_nextUID = other.m_nextUID;
		m_nextTempUID = other.m_nextTempUID;
		m_mEntities.Clear();
		InitSeed();
		RefreshParentHandles();
		return *this;
	}

	EntityState& EntityState::operator=(EntityState&& other) noexcept
	{
		if (this == &other)
			return *this;
		m_mEntities = std::move(other.m_mEntities);
		m_pool = std::move(other.m_pool);
		m_nextUID = other.m_nextUID;
		m_nextTempUID = other.m_nextTempUID;
		other.m_nextUID = 0;
		other.m_nextTempUID = 0;
		// The moved records sit where the moved pool's storage is: the map
		// still names them.
		RefreshParentHandles();
		return *this;
	}

	EntityState::~EntityState() = default;

	Entity& EntityState::AppendEntityDirect(sys::WStringView name, int uid)
	{
		auto [entity, first] = m_pool.InsertEntity(name);
		entity->SetUID(uid);
		Reseed(first);
		return *entity;
	}

	Entity& EntityState::InsertEntityDirect(const Entity& source, int uid)
	{
		auto [entity, first] = m_pool.InsertEntity(uid, source);
		Reseed(first);
		return *entity;
	}

	void EntityState::InsertPool(EntityPool&& pool)
	{
		Reseed(m_pool.Insert(std::move(pool)));
	}

	void EntityState::ReserveAdd(std::uint32_t count)
	{
		Reseed(m_pool.ReserveAdd(count));
	}

	void EntityState::RemoveEntity(const Entity& entity)
	{
		m_mEntities.Erase(entity.GetUID());
		Reseed(m_pool.RemoveEntity(const_cast<Entity&>(entity)));
	}

	void EntityState::RemoveEntityByUID(int uid)
	{
		RemoveEntity(**m_mEntities.Find(uid));
	}

	std::uint32_t EntityState::ForgetEntity(const Entity& entity)
	{
		m_mEntities.Erase(entity.GetUID());
		return m_pool.GetEntityIndex(entity);
	}

	void EntityState::RemoveForgotten(sys::ArrayView<const std::uint32_t, std::uint32_t> indices, sys::FunctionRef<bool(int)> isRemoved)
	{
		if (indices.IsEmpty())
			return;
		Reseed(m_pool.RemoveEntities(indices, isRemoved));
	}

	void EntityState::AddIndirectEntity(Entity& entity)
	{
		m_mEntities.InsertOrAssign(entity.GetUID(), &entity);
	}

	void EntityState::RemoveIndirectEntity(const Entity& entity)
	{
		m_mEntities.Erase(entity.GetUID());
	}

	std::uint32_t EntityState::ReseedExternal(EntityPool& pool, std::uint32_t first)
	{
		const std::uint32_t count = pool.GetNumEntities();
		m_mEntities.Reserve(count);
		if (count < first)
			return count;
		for (std::uint32_t index = first; index < count; ++index)
		{
			Entity& entity = pool.GetEntity(index);
			m_mEntities.InsertOrAssign(entity.GetUID(), &entity);
		}
		return count;
	}

	Entity* EntityState::GetEntityByUID(int uid) const
	{
		Entity* const* found = m_mEntities.Find(uid);
		return found ? *found : nullptr;
	}

	void EntityState::Clear()
	{
		m_mEntities.Clear();
		m_nextUID = 0;
		m_nextTempUID = 0;
		m_pool.Clear();
	}

	void EntityState::Reseed(std::uint32_t first)
	{
		const std::uint32_t count = ReseedExternal(m_pool, first);
		if (count != first && m_refreshCallback)
			m_refreshCallback(m_refreshContext);
	}

	void EntityState::InitSeed()
	{
		m_mEntities.Reserve(m_pool.GetNumEntities());
		for (Entity& entity : m_pool.GetEntities())
			m_mEntities.Insert(entity.GetUID(), &entity);
	}

	void EntityState::RefreshParentHandles()
	{
		// Looked up by name: asking ParentData for its id before it is
		// registered would take an id out of registration order.
		const std::uint8_t type = DataRegistry::GetDataID(u"Parent");
		if (type == BaseData::INVALID_TYPE || m_pool.GetDataPools().GetNumPools() <= type)
			return;
		for (Entity& entity : m_pool.GetEntities())
			static_cast<ParentData&>(m_pool.GetData(entity, type)).RefreshHandles(*this);
	}
}
