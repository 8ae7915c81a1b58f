#pragma once
// The entity manager's pending work: entities created during a frame (in a
// pending pool of their own), removals, attached and detached components,
// entity and component activations. The update applies them in a fixed
// order, keeps the entity cache in step and sends the messages.

#include "engine/Core/Delegate.h"
#include "engine/Entity/Runtime/EntityHandle.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <utility>

namespace vl::ecs
{
	struct BaseComponent;
	class BaseComponentPool;
	class Entity;
	class EntityManager;

	class EntityRuntimeState
	{
	public:
		explicit EntityRuntimeState(EntityManager& manager);
		EntityRuntimeState(const EntityRuntimeState&) = delete;
		EntityRuntimeState& operator=(const EntityRuntimeState&) = delete;

		// Called when records of the pending pool moved in memory.
		core::Delegate<void> onEntitiesMoved;
		// Called after an update that applied something.
		core::Delegate<void> onChanged;

		void QueueRemoval(const EntityHandle& handle) { m_vRemovals.PushBack(handle); }
		void ProcessRemovals();
		void RemoveEntityNow(Entity& entity, bool isChild);
		void RemoveSpawnEntity(Entity& entity);
		void ReserveForSpawn(std::uint32_t count);
		Entity& InsertNewEntity(sys::WStringView name, int uid);
		Entity& InsertEntity(const Entity& entity, int uid);
		EntityPool::EntityView NewEntities() noexcept { return m_pendingPool.GetEntities(); }
		EntityPool::ConstEntityView NewEntities() const noexcept { return m_pendingPool.GetEntities(); }
		bool IsContained(const Entity& entity) const noexcept { return m_pendingPool.IsContained(entity); }
		void SetComponentPoolGroup() { m_pendingPool.SetComponentPoolGroup(); }

		BaseComponent& AttachComponent(Entity& entity, std::uint8_t type);
		void DetachComponent(Entity& entity, std::uint8_t type);
		void RecordComponentActive(Entity& entity, std::uint8_t type, bool active);
		void RecordEntityActive(Entity& entity, bool active);

		// Applies everything queued, pass after pass until nothing is left;
		// true when new entities, activations or removals were applied.
		bool Update();
		void Clear();

	private:
		struct ComponentEntry
		{
			EntityHandle handle;
			std::uint8_t type;
		};
		struct Activation
		{
			EntityHandle handle;
			bool active;
			std::uint64_t mask;
		};
		struct PendingActivation
		{
			int uid;
			bool active;
		};
		struct ComponentActivation
		{
			bool active;
			std::uint8_t type;
			EntityHandle handle;
		};

		void PublishNewEntities();
		void ApplyActivations();
		void RegisterInsertedEntities(std::uint32_t first);
		void RefreshPendingComponents(const BaseComponentPool& pool);
		// Drops the components attached this frame to the entity (all types,
		// or one) from the pending pool and the world pool's lookup.
		void DropAttached(const Entity& entity, int type);

		EntityManager* m_pManager;
		sys::Vector<EntityHandle, std::uint32_t> m_vRemovals;
		EntityPool m_pendingPool;
		sys::Vector<ComponentEntry, std::uint32_t> m_vAttached;
		sys::Vector<ComponentEntry, std::uint32_t> m_vDetached;
		sys::Vector<Activation, std::uint32_t> m_vActivations;
		sys::Vector<PendingActivation, std::uint32_t> m_vPendingActivations;
		sys::Vector<ComponentActivation, std::uint32_t> m_vComponentActivations;
	};
}
