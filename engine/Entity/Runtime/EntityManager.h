#pragma once
// The one object through which a world's entities are created, activated,
// given and deprived of components and removed. Run-time changes wait in the
// runtime state until the next runtime-state update; every step is announced
// to the world's message manager.

#include "engine/Core/Delegate.h"
#include "engine/Entity/Runtime/EntityCache.h"
#include "engine/Entity/Runtime/EntityHandle.h"
#include "engine/Entity/Runtime/EntityRuntimeState.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FlatHashMap.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::game
{
	class SceneContext;
}

namespace vl::ecs
{
	class MessageManager;
	class Prefab;
	class SceneSystem;

	class EntityManager
	{
	public:
		explicit EntityManager(const MessageManager& messages);
		EntityManager(const EntityManager&) = delete;
		EntityManager& operator=(const EntityManager&) = delete;
		~EntityManager();

		// Called first when the state's records moved.
		void SetRefreshListener(core::Delegate<void> listener) noexcept { m_refreshListener = listener; }

		Entity& CreateEntity(sys::WStringView name, int uid, Prefab* prefab, std::uint8_t flags);
		Entity& CreateEntityDirect(sys::WStringView name, int uid, Prefab* prefab, const EntityNameMap& names, bool flag, bool silent);
		Entity& InsertEntity(const Entity& source, int uid, sys::FunctionRef<void(Entity&)> created = {});
		Entity& InsertEntityDirect(const Entity& source, int uid, bool silent);
		void PostCreateEntity(Entity& entity);
		void PostCreateEntity_Pre(Entity& entity);
		void PostCreateEntity_Post(Entity& entity);
		void ReserveForSpawn(unsigned int count) { m_pRuntimeState->ReserveForSpawn(count); }
		void RemoveSpawnEntity(Entity& entity) { m_pRuntimeState->RemoveSpawnEntity(entity); }
		int CreateNextUID() noexcept { return m_state.CreateNextUID(); }
		int CreateNextTempUID() noexcept { return m_state.CreateNextTempUID(); }
		unsigned int GetUID() const noexcept { return m_state.GetUID(); }
		unsigned int GetTempUID() const noexcept { return m_state.GetTempUID(); }
		void SetTempUID(unsigned int uid) noexcept { m_state.SetTempUID(uid); }

		void ActivateEntity(Entity& entity, bool active);
		void ActivateComponent(Entity& entity, std::uint8_t type, bool active);
		void NotifyActiveChanged(Entity& entity, bool active);
		void _OnEntityActiveChanged(Entity& entity);
		BaseComponent& AttachComponent(Entity& entity, std::uint8_t type);
		void DetachComponent(Entity& entity, std::uint8_t type);

		void RemoveEntity(Entity& entity);
		void RemoveEntityDirect(Entity& entity, bool sendRemoveMessage);
		void AnnounceRemoval(Entity& entity);
		void Clear();

		// Removals inside a batch leave storage together when the outermost
		// batch ends: each store closes its gaps once instead of once per
		// entity. Lookups stop finding a removed entity at once.
		void BeginRemovalBatch() noexcept { ++m_removalDepth; }
		void EndRemovalBatch();

		bool PrepareUpdate();
		bool UpdateRuntimeState();

		Entity* GetEntityByUID(int uid) const { return m_state.GetEntityByUID(uid); }
		bool HasEntityUID(int uid) const { return GetEntityByUID(uid) != nullptr; }
		EntityHandle GetHandle(const Entity& entity) const noexcept { return m_state.GetHandle(entity); }
		EntityHandle GetHandleByUID(int uid) const noexcept { return m_state.GetEntityHandle(uid); }
		EntityPool::EntityView AllEntities() noexcept { return m_state.GetEntities(); }
		EntityPool::ConstEntityView AllEntities() const noexcept { return m_state.GetEntities(); }
		EntityPool::ConstEntityView NewEntities() const noexcept { return m_pRuntimeState->NewEntities(); }
		bool IsContained(const Entity& entity) const noexcept;
		EntityState& GetState() noexcept { return m_state; }
		const EntityState& GetState() const noexcept { return m_state; }
		EntityRuntimeState& GetRuntimeState() noexcept { return *m_pRuntimeState; }
		EntityCache& GetEntityCache() noexcept { return m_cache; }
		const MessageManager& GetMessages() const noexcept { return *m_pMessages; }

		template <class... Types>
		ComponentCacheBase<Types...>& GetCache()
		{
			return m_cache.GetCache<Types...>(m_state);
		}

		// The entity scene system of the context's scene runtime; none for a
		// context that is not valid.
		void SetSceneContext(const game::SceneContext& context);
		// The manager must belong to a running scene.
		const SceneSystem& GetSystem() const noexcept { return *m_pSceneSystem; }
		// Null for a world no scene runs.
		const SceneSystem* TryGetSystem() const noexcept { return m_pSceneSystem; }

		void SetComponentPoolGroup() { m_pRuntimeState->SetComponentPoolGroup(); }
		void ApplyState(const EntityState& state);
		void InvalidateCache() { m_cache.Clear(); }

	private:
		static void refreshEntities(std::uint64_t manager);
		void RefreshComponents(const BaseComponentPool& pool) { m_cache.Refresh(pool); }
		void RefreshEntities();
		void OnEntityCreation(Entity& entity, std::uint8_t flags);
		void SendCreated(const EntityHandle& handle);

		core::Delegate<void> m_refreshListener;
		const SceneSystem* m_pSceneSystem = nullptr;
		EntityCache m_cache;
		EntityState m_state;
		sys::Pointer<EntityRuntimeState> m_pRuntimeState;
		const MessageManager* m_pMessages;

		std::uint32_t m_removalDepth = 0;
		sys::Vector<std::uint32_t, std::uint32_t> m_vRemovedIndices;
		sys::FlatHashSet<int> m_sRemovedUIDs;
	};
}
