#pragma once
// The pool of one component type: the components in one contiguous array, in
// the order they were added, and a map from owner UID to the component's
// current address. The map may also name components of other pools
// (reference entries, used while spawning through a staging pool); those are
// neither owned nor moved here.

#include "engine/Entity/Data/BaseComponentPool.h"
#include "engine/Entity/Data/Component.h"
#include "sdk/System/FlatHashMap.h"

#include <cassert>
#include <cstdint>
#include <utility>

namespace vl::ecs
{
	template <class ComponentType>
	class ComponentPool final : public BaseComponentPool
	{
	public:
		ComponentPool() = default;
		ComponentPool(const ComponentPool& other) : BaseComponentPool(other), m_vComponents(other.m_vComponents)
		{
			m_mReferences.Reserve(m_vComponents.Size());
			for (std::uint32_t i = 0; i < m_vComponents.Size(); ++i)
				m_mReferences.Insert(GetParentUID(i), &m_vComponents[i]);
		}
		ComponentPool& operator=(const ComponentPool&) = delete;

		static std::uint8_t GetStaticType() noexcept { return ComponentType::GetStaticType(); }

		sys::ArrayView<ComponentType, std::uint32_t> GetComponents() noexcept { return m_vComponents; }
		sys::ArrayView<const ComponentType, std::uint32_t> GetComponents() const noexcept { return m_vComponents; }

		ComponentType* TryGet(int uid) noexcept
		{
			ComponentType* const* found = m_mReferences.Find(uid);
			return found ? *found : nullptr;
		}

		sys::Pointer<BaseComponentPool> Clone() const override { return sys::makePointer<ComponentPool>(*this); }
		std::uint8_t GetType() const override { return GetStaticType(); }
		BaseComponent* Get(int uid) override { return TryGet(uid); }
		bool Has(int uid) const override { return m_mReferences.Contains(uid); }

		void Insert(BaseComponentPool&& otherBase) override
		{
			assert(otherBase.GetType() == GetStaticType());
			ComponentPool& other = otherBase.Cast<ComponentPool>();
			const std::uint32_t added = other.m_vComponents.Size();
			if (added == 0)
				return;
			if (!m_vComponents.IsEmpty())
			{
				const std::uint32_t count = m_vComponents.Size();
				const ComponentType* before = m_vComponents.Data();
				m_vComponents.Reserve(std::size_t(count) + added);
				if (m_vComponents.Data() != before)
					Repoint(0, count);
				ReserveAddParentUIDs(added);
				for (std::uint32_t i = 0; i < added; ++i)
				{
					ComponentType& moved = m_vComponents.EmplaceBack(std::move(other.m_vComponents[i]));
					const int uid = other.GetParentUID(i);
					AddParentUID(uid);
					m_mReferences.InsertOrAssign(uid, &moved);
				}
				return;
			}
			// Nothing stored here: the other array is taken whole, so no
			// component moves in memory and nothing is announced.
			m_vComponents = std::move(other.m_vComponents);
			MoveParentUIDs(std::move(other));
			if (m_mReferences.IsEmpty() || m_mReferences.Size() == other.m_mReferences.Size())
				m_mReferences = std::move(other.m_mReferences);
			else
			{
				m_mReferences.Reserve(m_mReferences.Size() + other.m_mReferences.Size());
				for (std::uint32_t i = 0; i < m_vComponents.Size(); ++i)
					m_mReferences.Insert(GetParentUID(i), &m_vComponents[i]);
			}
		}

		BaseComponent& Attach(int uid) override
		{
			if (ComponentType* existing = TryGet(uid))
			{
				*existing = ComponentType();
				return *existing;
			}
			return Append(uid, [this] { return &m_vComponents.EmplaceBack(); });
		}

		BaseComponent& Add(int uid, const BaseComponent& component) override
		{
			assert(component.GetDynamicType() == GetStaticType());
			const ComponentType& source = component.Cast<ComponentType>();
			if (ComponentType* existing = TryGet(uid))
			{
				*existing = source;
				return *existing;
			}
			return Append(uid, [this, &source] { return &m_vComponents.EmplaceBack(source); });
		}

		void AddReference(int uid, BaseComponent& component) override
		{
			assert(component.GetDynamicType() == GetStaticType());
			m_mReferences.Insert(uid, &component.Cast<ComponentType>());
		}

		void UpdateReference(int uid, BaseComponent* component) override
		{
			if (ComponentType** found = m_mReferences.Find(uid))
				*found = static_cast<ComponentType*>(component);
		}

		void Assign(BaseComponent& component, const BaseComponent& toCopy) override
		{
			assert(toCopy.GetDynamicType() == GetStaticType());
			component.Cast<ComponentType>() = toCopy.Cast<ComponentType>();
		}

		void Reset(BaseComponent& component) override { component.Cast<ComponentType>() = ComponentType(); }

		void RemoveComponent(BaseComponent& component) override
		{
			const std::uint32_t index = static_cast<std::uint32_t>(&component.Cast<ComponentType>() - m_vComponents.Data());
			m_vComponents.Erase(index);
			m_mReferences.Erase(RemoveParentUID(index));
			Repoint(index, m_vComponents.Size());
		}

		void RemoveReference(int uid) override
		{
			[[maybe_unused]] const bool erased = m_mReferences.Erase(uid);
			assert(erased);
		}

		void Remove(int uid) override
		{
			if (ComponentType* component = TryGet(uid))
				RemoveComponent(*component);
		}

		void RemoveMany(sys::FunctionRef<bool(int)> isRemoved) override
		{
			const std::uint32_t count = m_vComponents.Size();
			std::uint32_t kept = 0;
			std::uint32_t firstMoved = count;
			for (std::uint32_t i = 0; i < count; ++i)
			{
				const int uid = GetParentUID(i);
				if (isRemoved(uid))
				{
					m_mReferences.Erase(uid);
					continue;
				}
				if (kept != i)
				{
					m_vComponents[kept] = std::move(m_vComponents[i]);
					SetParentUID(kept, uid);
					if (firstMoved == count)
						firstMoved = kept;
				}
				++kept;
			}
			while (m_vComponents.Size() > kept)
				m_vComponents.PopBack();
			TruncateParentUIDs(kept);
			Repoint(firstMoved, kept);
		}

		void CopyInterpolateState() override
		{
			if constexpr (requires(ComponentType& c) { c.CopyInterpolateState(); })
				for (ComponentType& component : m_vComponents)
					component.CopyInterpolateState();
		}

		void CopyInterpolateStateFor(int uid) override
		{
			if constexpr (requires(ComponentType& c) { c.CopyInterpolateState(); })
				if (ComponentType* component = TryGet(uid))
					component->CopyInterpolateState();
		}

		sys::Pointer<BaseComponent> CloneComponent(const BaseComponent& component) const override
		{
			return sys::makePointer<ComponentType>(component.Cast<ComponentType>());
		}

	private:
		void ClearComponents() override
		{
			m_vComponents.Clear();
			m_mReferences.Clear();
		}

		// A full array grows and moves while appending: the moved range is
		// re-pointed and announced before the new UID is entered.
		template <class Emplace>
		ComponentType& Append(int uid, Emplace emplace)
		{
			const std::uint32_t count = m_vComponents.Size();
			const bool full = count == m_vComponents.Capacity();
			ComponentType* added = emplace();
			if (full)
				Repoint(0, count);
			AddParentUID(uid);
			m_mReferences.Insert(uid, added);
			return *added;
		}

		void Repoint(std::uint32_t first, std::uint32_t last)
		{
			if (first >= last)
				return;
			for (std::uint32_t i = first; i < last; ++i)
				m_mReferences.InsertOrAssign(GetParentUID(i), &m_vComponents[i]);
			NotifyChanged();
		}

		sys::Vector<ComponentType, std::uint32_t> m_vComponents;
		sys::FlatHashMap<int, ComponentType*> m_mReferences;
	};
}
