#pragma once
// One data pool per registered data type, pool i serving type id i; held by
// every entity pool and kept parallel to its records.

#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::ecs
{
	class BaseDataPool;
	class Entity;

	class DataPoolGroup
	{
	public:
		using Pools = sys::Vector<sys::Pointer<BaseDataPool>, std::uint8_t>;

		DataPoolGroup() noexcept = default;
		DataPoolGroup(const DataPoolGroup& other);
		DataPoolGroup(DataPoolGroup&& other) noexcept = default;
		void operator=(const DataPoolGroup& other);
		DataPoolGroup& operator=(DataPoolGroup&& other) noexcept;
		~DataPoolGroup();

		void SetPools(Pools pools);
		// The id is not validated.
		BaseDataPool& GetPool(int type) noexcept { return *m_vPools[std::uint8_t(type)]; }
		const BaseDataPool& GetPool(int type) const noexcept { return *m_vPools[std::uint8_t(type)]; }
		std::uint8_t GetNumPools() const noexcept { return m_vPools.Size(); }
		bool IsEmpty() const noexcept { return m_vPools.IsEmpty(); }

		void AddEntity();
		// The entity's records, taken from its own entity pool.
		void InsertEntity(const Entity& entity);
		void ReplaceEntity(std::uint32_t index, const Entity& source);
		void RemoveEntity(std::uint32_t index);
		void RemoveEntities(sys::ArrayView<const std::uint32_t, std::uint32_t> indices);
		void InsertData(DataPoolGroup&& other);
		void Reserve(std::uint32_t count);
		void CopyInterpolateState();
		void CopyInterpolateStateFor(std::uint32_t index);
		void Clear();

	private:
		void CopyPools(sys::ArrayView<const sys::Pointer<BaseDataPool>, std::uint8_t> pools);
		void DestroyPools() noexcept;

		Pools m_vPools;
	};
}
