#include "engine/Entity/Data/DataPoolGroup.h"

#include "engine/Entity/Data/DataPool.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"

namespace vl::ecs
{
	DataPoolGroup::DataPoolGroup(const DataPoolGroup& other)
	{
		CopyPools(other.m_vPools);
	}

	void DataPoolGroup::operator=(const DataPoolGroup& other)
	{
		if (this == &other)
			return;
		DestroyPools();
		CopyPools(other.m_vPools);
	}

	DataPoolGroup& DataPoolGroup::operator=(DataPoolGroup&& other) noexcept
	{
		if (this != &other)
		{
			DestroyPools();
			m_vPools = std::move(other.m_vPools);
		}
		return *this;
	}

	DataPoolGroup::~DataPoolGroup()
	{
		DestroyPools();
	}

	void DataPoolGroup::SetPools(Pools pools)
	{
		DestroyPools();
		m_vPools = std::move(pools);
	}

	void DataPoolGroup::AddEntity()
	{
		for (sys::Pointer<BaseDataPool>& pool : m_vPools)
			pool->AddEntity();
	}

	void DataPoolGroup::InsertEntity(const Entity& entity)
	{
		const EntityPool& source = entity.GetPool();
		const std::uint32_t index = source.GetEntityIndex(entity);
		for (std::uint8_t type = 0; type < m_vPools.Size(); ++type)
			m_vPools[type]->InsertEntity(source.GetData(index, type));
	}

	void DataPoolGroup::ReplaceEntity(std::uint32_t index, const Entity& source)
	{
		const EntityPool& sourcePool = source.GetPool();
		const std::uint32_t sourceIndex = sourcePool.GetEntityIndex(source);
		for (std::uint8_t type = 0; type < m_vPools.Size(); ++type)
			m_vPools[type]->ReplaceEntity(index, sourcePool.GetData(sourceIndex, type));
	}

	void DataPoolGroup::RemoveEntity(std::uint32_t index)
	{
		for (sys::Pointer<BaseDataPool>& pool : m_vPools)
			pool->RemoveEntity(index);
	}

	void DataPoolGroup::RemoveEntities(sys::ArrayView<const std::uint32_t, std::uint32_t> indices)
	{
		for (sys::Pointer<BaseDataPool>& pool : m_vPools)
			pool->RemoveEntities(indices);
	}

	void DataPoolGroup::InsertData(DataPoolGroup&& other)
	{
		for (std::uint8_t type = 0; type < m_vPools.Size(); ++type)
			m_vPools[type]->InsertData(std::move(*other.m_vPools[type]));
	}

	void DataPoolGroup::Reserve(std::uint32_t count)
	{
		for (sys::Pointer<BaseDataPool>& pool : m_vPools)
			pool->Reserve(count);
	}

	void DataPoolGroup::CopyInterpolateState()
	{
		for (sys::Pointer<BaseDataPool>& pool : m_vPools)
			pool->CopyInterpolateState();
	}

	void DataPoolGroup::CopyInterpolateStateFor(std::uint32_t index)
	{
		for (sys::Pointer<BaseDataPool>& pool : m_vPools)
			pool->CopyInterpolateStateFor(index);
	}

	void DataPoolGroup::Clear()
	{
		for (sys::Pointer<BaseDataPool>& pool : m_vPools)
			pool->Clear();
	}

	void DataPoolGroup::CopyPools(sys::ArrayView<const sys::Pointer<BaseDataPool>, std::uint8_t> pools)
	{
		m_vPools.Reserve(std::size_t(m_vPools.Size()) + pools.Size());
		for (const sys::Pointer<BaseDataPool>& pool : pools)
			m_vPools.EmplaceBack(pool->Clone());
	}

	void DataPoolGroup::DestroyPools() noexcept
	{
		while (!m_vPools.IsEmpty())
			m_vPools.PopBack();
	}
}
