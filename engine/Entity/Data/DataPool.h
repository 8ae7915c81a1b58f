#pragma once
// The records of one data type for all entities of an entity pool, record i
// belonging to entity i.

#include "engine/Entity/Data/BaseData.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <utility>

namespace vl::ecs
{
	class BaseDataPool
	{
	public:
		BaseDataPool(const BaseDataPool&) noexcept = default;
		BaseDataPool& operator=(const BaseDataPool&) noexcept = default;
		virtual ~BaseDataPool() = default;

		virtual sys::Pointer<BaseDataPool> Clone() const = 0;
		virtual const BaseData& Get(std::uint32_t index) const = 0;
		virtual BaseData& Get(std::uint32_t index) = 0;
		virtual void AddEntity() = 0;
		virtual void InsertEntity(const BaseData& data) = 0;
		virtual void RemoveEntity(std::uint32_t index) = 0;
		// Removes the records at the ascending indices in one pass, keeping the order of the rest.
		virtual void RemoveEntities(sys::ArrayView<const std::uint32_t, std::uint32_t> indices) = 0;
		virtual void ReplaceEntity(std::uint32_t index, const BaseData& data) = 0;
		virtual void InsertData(BaseDataPool&& other) = 0;
		virtual void CopyInterpolateState() = 0;
		virtual void CopyInterpolateStateFor(std::uint32_t index) = 0;
		virtual void Reserve(std::uint32_t count) = 0;
		virtual void Clear() = 0;
		virtual std::uint32_t GetSize() const = 0;

	protected:
		BaseDataPool() noexcept = default;
	};

	template <class T>
	class DataPool final : public BaseDataPool
	{
	public:
		DataPool() noexcept = default;
		DataPool(const DataPool&) = default;

		sys::ArrayView<T, std::uint32_t> GetRecords() noexcept { return m_vData; }
		T& GetRecord(std::uint32_t index) noexcept { return m_vData[index]; }

		sys::Pointer<BaseDataPool> Clone() const override { return sys::makePointer<DataPool>(*this); }
		const BaseData& Get(std::uint32_t index) const override { return m_vData[index]; }
		BaseData& Get(std::uint32_t index) override { return m_vData[index]; }
		void AddEntity() override { m_vData.EmplaceBack(); }
		void InsertEntity(const BaseData& data) override { m_vData.EmplaceBack(static_cast<const T&>(data)); }
		void RemoveEntity(std::uint32_t index) override { m_vData.Erase(index); }
		void RemoveEntities(sys::ArrayView<const std::uint32_t, std::uint32_t> indices) override
		{
			if (indices.IsEmpty())
				return;
			std::uint32_t next = 0;
			std::uint32_t kept = indices[0];
			for (std::uint32_t i = indices[0]; i < m_vData.Size(); ++i)
			{
				if (next < indices.Size() && indices[next] == i)
				{
					++next;
					continue;
				}
				m_vData[kept++] = std::move(m_vData[i]);
			}
			while (m_vData.Size() > kept)
				m_vData.PopBack();
		}
		void ReplaceEntity(std::uint32_t index, const BaseData& data) override { m_vData[index] = static_cast<const T&>(data); }

		void InsertData(BaseDataPool&& otherBase) override
		{
			DataPool& other = static_cast<DataPool&>(otherBase);
			if (other.m_vData.IsEmpty())
				return;
			if (m_vData.IsEmpty())
			{
				m_vData = std::move(other.m_vData);
				return;
			}
			m_vData.Reserve(std::size_t(m_vData.Size()) + other.m_vData.Size());
			for (T& record : other.m_vData)
				m_vData.EmplaceBack(std::move(record));
		}

		void CopyInterpolateState() override
		{
			if constexpr (requires(T& record) { record.CopyInterpolateState(); })
				for (T& record : m_vData)
					record.CopyInterpolateState();
		}
		void CopyInterpolateStateFor([[maybe_unused]] std::uint32_t index) override
		{
			if constexpr (requires(T& record) { record.CopyInterpolateState(); })
				m_vData[index].CopyInterpolateState();
		}

		void Reserve(std::uint32_t count) override { m_vData.Reserve(count); }
		void Clear() override
		{
			while (!m_vData.IsEmpty())
				m_vData.PopBack();
		}
		std::uint32_t GetSize() const override { return m_vData.Size(); }

	private:
		sys::Vector<T, std::uint32_t> m_vData;
	};
}
