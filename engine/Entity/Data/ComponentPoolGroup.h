#pragma once
// One component pool per registered component type, the pool of type id i at
// index i; held by every entity pool. A pool whose components moved calls the
// group's change delegate through the action the group installs on it.

#include "engine/Core/Delegate.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::ecs
{
	class BaseComponentPool;
	struct BaseComponent;
	class Entity;

	class ComponentPoolGroup
	{
	public:
		using Pools = sys::Vector<sys::Pointer<BaseComponentPool>, std::uint8_t>;
		using ChangeDelegate = core::Delegate<void, const BaseComponentPool&>;

		ComponentPoolGroup() noexcept = default;
		ComponentPoolGroup(const ComponentPoolGroup& other);
		ComponentPoolGroup(ComponentPoolGroup&& other) noexcept;
		ComponentPoolGroup& operator=(const ComponentPoolGroup& other);
		ComponentPoolGroup& operator=(ComponentPoolGroup&& other) noexcept;
		~ComponentPoolGroup();

		void SetChangeDelegate(ChangeDelegate changeDelegate) noexcept { m_changeDelegate = changeDelegate; }
		void SetPools(Pools pools);

		// No range test: the id must be a registered type's.
		BaseComponentPool& GetPool(int type) noexcept { return *m_vPools[std::uint8_t(type)]; }
		const BaseComponentPool& GetPool(int type) const noexcept { return *m_vPools[std::uint8_t(type)]; }
		std::uint8_t GetNumPools() const noexcept { return m_vPools.Size(); }
		bool IsEmpty() const noexcept { return m_vPools.IsEmpty(); }

		void Clear();
		sys::Pointer<BaseComponent> CloneComponent(const BaseComponent& component) const;
		// Copies of the source's components under the UID.
		void InsertEntity(int uid, const Entity& source);
		void RemoveEntity(const Entity& entity);
		void RemoveEntities(sys::FunctionRef<bool(int)> isRemoved);
		// Afterwards the target has exactly the source's component types, with the source's values.
		void ReplaceEntity(const Entity& target, const Entity& source);
		void InsertComponents(ComponentPoolGroup&& other);
		void CopyInterpolateState();
		void CopyInterpolateStateFor(int uid);

	private:
		void CopyPools(sys::ArrayView<const sys::Pointer<BaseComponentPool>, std::uint8_t> pools);
		void DestroyPools() noexcept;
		void InstallActions() noexcept;
		void OnPoolChanged(const BaseComponentPool& pool) const { m_changeDelegate.CallSafe(pool); }

		ChangeDelegate m_changeDelegate;
		Pools m_vPools;
	};
}
