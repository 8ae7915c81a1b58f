#pragma once
// The type-erased pool of one component type: the owner UID of every stored
// component, in storage order, and the action that announces moves of the
// stored components. ComponentPool<T> holds the components themselves.

#include "engine/Core/Delegate.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::ecs
{
	struct BaseComponent;
	class Entity;

	class BaseComponentPool
	{
	public:
		using ChangeAction = core::Action<const BaseComponentPool&>;

		BaseComponentPool& operator=(const BaseComponentPool& other);
		virtual ~BaseComponentPool() = default;

		// Empties the owner list and the components; announces nothing, as
		// whoever clears a pool rebuilds what refers to it.
		void Clear();

		sys::ArrayView<const int, std::uint32_t> GetParentUIDs() const noexcept { return m_vParentUIDs; }
		void SetChangeAction(ChangeAction action) noexcept { m_changeAction = action; }

		virtual sys::Pointer<BaseComponentPool> Clone() const = 0;
		virtual std::uint8_t GetType() const = 0;
		virtual BaseComponent* Get(int uid) = 0;
		virtual bool Has(int uid) const = 0;
		virtual void Insert(BaseComponentPool&& other) = 0;
		virtual BaseComponent& Attach(int uid) = 0;
		virtual BaseComponent& Add(int uid, const BaseComponent& component) = 0;
		virtual void AddReference(int uid, BaseComponent& component) = 0;
		virtual void UpdateReference(int uid, BaseComponent* component) = 0;
		virtual void Assign(BaseComponent& component, const BaseComponent& toCopy) = 0;
		virtual void Reset(BaseComponent& component) = 0;
		virtual void RemoveComponent(BaseComponent& component) = 0;
		virtual void RemoveReference(int uid) = 0;
		virtual void Remove(int uid) = 0;
		// Removes the stored components of every UID the predicate names in
		// one pass, keeping the order of the rest; one announcement at most.
		virtual void RemoveMany(sys::FunctionRef<bool(int)> isRemoved) = 0;
		virtual void CopyInterpolateState() = 0;
		virtual void CopyInterpolateStateFor(int uid) = 0;
		virtual sys::Pointer<BaseComponent> CloneComponent(const BaseComponent& component) const = 0;

		template <class Pool>
		Pool& Cast() noexcept
		{
			return static_cast<Pool&>(*this);
		}
		template <class Pool>
		const Pool& Cast() const noexcept
		{
			return static_cast<const Pool&>(*this);
		}

	protected:
		BaseComponentPool() noexcept = default;
		// The copy keeps the owner list (with the source's capacity), never
		// the action: the group that takes the copy installs its own.
		BaseComponentPool(const BaseComponentPool& other) : m_vParentUIDs(other.m_vParentUIDs) {}

		int GetParentUID(std::uint32_t index) const noexcept { return m_vParentUIDs[index]; }
		void AddParentUID(int uid) { m_vParentUIDs.PushBack(uid); }
		int RemoveParentUID(std::uint32_t index);
		void ReserveAddParentUIDs(std::uint32_t count);
		void SetParentUID(std::uint32_t index, int uid) noexcept { m_vParentUIDs[index] = uid; }
		void TruncateParentUIDs(std::uint32_t count) noexcept
		{
			while (m_vParentUIDs.Size() > count)
				m_vParentUIDs.PopBack();
		}
		void MoveParentUIDs(BaseComponentPool&& other) noexcept;
		void NotifyChanged() const { m_changeAction.CallSafe(*this); }

		virtual void ClearComponents() = 0;

	private:
		ChangeAction m_changeAction;
		sys::Vector<int, std::uint32_t> m_vParentUIDs;
	};

	namespace impl
	{
		// Logs "Entity '{}' is missing component '{}'." under "ENTITY" as an
		// error and throws it as the scripts' null-reference error.
		[[noreturn]] void notifyMissingComponent(const Entity& entity, std::uint8_t type);
	}
}
