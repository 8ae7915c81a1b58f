#pragma once
// Component caches: for each combination of component and data types that a
// system asks for, the list of the entities that have all required
// components, with pointers to their components and data records, kept
// current as the entity manager reports every change. Systems iterate a
// cache without looking anything up:
//
//     auto& movers = manager.GetCache<Transform, Move, Optional<Sprite>>();
//     for (auto& [transform, move, sprite] : movers.GetEntries()) ...

#include "engine/Entity/Data/BaseComponentPool.h"
#include "engine/Entity/Data/BaseData.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <bitset>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace vl::ecs
{
	class EntityReference;
	class SceneSystem;

	// Marks a component type of a cache as carried when present, never required.
	template <class T>
	struct Optional
	{
	};

	struct CacheKey
	{
		bool reference = false;
		std::bitset<8> data;
		std::bitset<64> required;
		std::bitset<64> optional;

		bool operator==(const CacheKey&) const = default;
	};

	struct CacheKeyHash
	{
		std::size_t operator()(const CacheKey& key) const noexcept;
	};

	class BaseComponentCache
	{
	public:
		using Predicate = sys::FunctionRef<bool(int)>;

		explicit BaseComponentCache(sys::Vector<int, std::uint32_t> uids, const EntityState& state) noexcept
			: m_vUIDs(std::move(uids)), m_pState(&state)
		{
		}
		BaseComponentCache(const BaseComponentCache&) = delete;
		BaseComponentCache& operator=(const BaseComponentCache&) = delete;
		virtual ~BaseComponentCache() = default;

		virtual void RefreshPool(const BaseComponentPool& pool, std::uint8_t type) = 0;
		virtual void RefreshEntities(const EntityState& state) = 0;
		virtual void RefreshEntity(const BaseComponentPool& pool, std::uint8_t type, const Entity& entity) = 0;
		virtual void AddEntity(const Entity& entity, const EntityPool& pool) = 0;
		virtual void RemoveEntity(int uid) = 0;
		// Drops every member the predicate names in one pass, keeping the
		// order of the rest.
		virtual void RemoveEntities(Predicate isRemoved) = 0;

		std::uint32_t Size() const noexcept { return m_vUIDs.Size(); }
		bool IsEmpty() const noexcept { return m_vUIDs.IsEmpty(); }
		int GetUID(std::uint32_t index) const noexcept { return m_vUIDs[index]; }
		sys::ArrayView<const int, std::uint32_t> GetUIDs() const noexcept { return m_vUIDs; }
		// The member's record, through the entity state it was built from.
		Entity* GetEntity(std::uint32_t index) const { return m_pState->GetEntityByUID(m_vUIDs[index]); }

		// Where entries take the entity reference from; null for a world no scene runs.
		void SetSceneSystem(const SceneSystem* system) noexcept { m_pSceneSystem = system; }

	protected:
		// Linear, from the front; the count when absent.
		std::uint32_t FindUID(int uid) const noexcept
		{
			for (std::uint32_t i = 0; i < m_vUIDs.Size(); ++i)
				if (m_vUIDs[i] == uid)
					return i;
			return m_vUIDs.Size();
		}

		sys::Vector<int, std::uint32_t> m_vUIDs;
		const EntityState* m_pState;
		const SceneSystem* m_pSceneSystem = nullptr;
	};

	namespace impl
	{
		// The entity's reference as the scene system hands it out for its UID.
		EntityReference& getReference(const SceneSystem& system, const Entity& entity);
		// The same where the scene holds one, else the entity's own; null
		// without either.
		EntityReference* findReference(const SceneSystem* system, const Entity& entity) noexcept;

		template <class T>
		struct CacheSlot
		{
			static_assert(std::is_base_of_v<BaseComponent, T> || std::is_base_of_v<BaseData, T> || std::is_same_v<T, EntityReference>,
				"a cache lists component types, Optional component types, data types and the entity reference");
			static constexpr bool IS_COMPONENT = std::is_base_of_v<BaseComponent, T>;
			static constexpr bool IS_OPTIONAL = false;
			static constexpr bool IS_REFERENCE = std::is_same_v<T, EntityReference>;
			using Type = T;
		};
		template <class T>
		struct CacheSlot<Optional<T>>
		{
			static_assert(std::is_base_of_v<BaseComponent, T>);
			static constexpr bool IS_COMPONENT = true;
			static constexpr bool IS_OPTIONAL = true;
			static constexpr bool IS_REFERENCE = false;
			using Type = T;
		};
	}

	template <class... Types>
	class ComponentCacheBase final : public BaseComponentCache
	{
	public:
		using Entry = std::tuple<typename impl::CacheSlot<Types>::Type*...>;

		ComponentCacheBase(const EntityState& state, const CacheKey& key, const SceneSystem* system) : BaseComponentCache({}, state)
		{
			m_pSceneSystem = system;
			for (const Entity& entity : state.GetEntities())
				if (entity.IsActiveWorld() && !entity.IsPendingActivation() && (std::bitset<64>(entity.GetMask()) & key.required) == key.required)
				{
					m_vUIDs.PushBack(entity.GetUID());
					m_vEntries.EmplaceBack(MakeEntry(entity, state.GetPool()));
				}
		}

		static const CacheKey& GetKey()
		{
			static const CacheKey key = []
			{
				CacheKey made;
				(AddToKey<Types>(made), ...);
				return made;
			}();
			return key;
		}

		sys::ArrayView<Entry, std::uint32_t> GetEntries() noexcept { return m_vEntries; }
		sys::ArrayView<const Entry, std::uint32_t> GetEntries() const noexcept { return m_vEntries; }
		Entry& GetEntry(std::uint32_t index) noexcept { return m_vEntries[index]; }
		template <class T>
		auto* Get(std::uint32_t index) const noexcept
		{
			return std::get<typename impl::CacheSlot<T>::Type*>(m_vEntries[index]);
		}

		void RefreshPool(const BaseComponentPool& pool, std::uint8_t type) override
		{
			RefreshSlots(pool, type, 0, m_vEntries.Size(), false);
		}

		void RefreshEntities(const EntityState& state) override
		{
			if constexpr ((!impl::CacheSlot<Types>::IS_COMPONENT || ...))
				for (std::uint32_t i = 0; i < m_vUIDs.Size(); ++i)
					if (const Entity* entity = state.GetEntityByUID(m_vUIDs[i]))
						RefreshData(m_vEntries[i], *entity, std::index_sequence_for<Types...>());
		}

		void RefreshEntity(const BaseComponentPool& pool, std::uint8_t type, const Entity& entity) override
		{
			const std::uint32_t index = FindUID(entity.GetUID());
			if (index == m_vUIDs.Size())
				return;
			RefreshSlots(pool, type, index, index + 1, !entity.IsComponentActive(type));
		}

		void AddEntity(const Entity& entity, const EntityPool& pool) override
		{
			m_vUIDs.PushBack(entity.GetUID());
			m_vEntries.EmplaceBack(MakeEntry(entity, pool));
		}

		void RemoveEntity(int uid) override
		{
			const std::uint32_t index = FindUID(uid);
			if (index == m_vUIDs.Size())
				return;
			m_vUIDs.Erase(index);
			m_vEntries.Erase(index);
		}

		void RemoveEntities(Predicate isRemoved) override
		{
			std::uint32_t kept = 0;
			const std::uint32_t count = m_vUIDs.Size();
			for (std::uint32_t i = 0; i < count; ++i)
			{
				if (isRemoved(m_vUIDs[i]))
					continue;
				if (kept != i)
				{
					m_vUIDs[kept] = m_vUIDs[i];
					m_vEntries[kept] = m_vEntries[i];
				}
				++kept;
			}
			while (m_vUIDs.Size() > kept)
			{
				m_vUIDs.PopBack();
				m_vEntries.PopBack();
			}
		}

	private:
		template <class T>
		static void AddToKey(CacheKey& key)
		{
			using Slot = impl::CacheSlot<T>;
			if constexpr (Slot::IS_REFERENCE)
				key.reference = true;
			else if constexpr (Slot::IS_OPTIONAL)
				key.optional.set(Slot::Type::GetStaticType());
			else if constexpr (Slot::IS_COMPONENT)
				key.required.set(Slot::Type::GetStaticType());
			else
				key.data.set(Slot::Type::GetStaticType());
		}

		template <class T>
		T* Lookup(const EntityPool& pool, const Entity& entity) const
		{
			if constexpr (std::is_same_v<T, EntityReference>)
				return impl::findReference(m_pSceneSystem, entity);
			else if constexpr (std::is_base_of_v<BaseComponent, T>)
				return static_cast<T*>(const_cast<BaseComponentPool&>(pool.GetComponentPool(T::GetStaticType())).Get(entity.GetUID()));
			else
				return &const_cast<EntityPool&>(entity.GetPool()).template GetData<T>(entity);
		}

		Entry MakeEntry(const Entity& entity, const EntityPool& pool) const
		{
			return Entry(Lookup<typename impl::CacheSlot<Types>::Type>(pool, entity)...);
		}

		template <std::size_t... I>
		void RefreshData(Entry& entry, const Entity& entity, std::index_sequence<I...>) const
		{
			(RefreshDatum<I>(entry, entity), ...);
		}
		template <std::size_t I>
		void RefreshDatum(Entry& entry, const Entity& entity) const
		{
			using Slot = impl::CacheSlot<std::tuple_element_t<I, std::tuple<Types...>>>;
			if constexpr (!Slot::IS_COMPONENT)
				std::get<I>(entry) = Lookup<typename Slot::Type>(entity.GetPool(), entity);
		}

		// Looks the components of the type up again by UID, for the entries
		// first to last; `clear` sets them to null instead.
		void RefreshSlots(const BaseComponentPool& pool, std::uint8_t type, std::uint32_t first, std::uint32_t last, bool clear)
		{
			RefreshSlotsOf(pool, type, first, last, clear, std::index_sequence_for<Types...>());
		}
		template <std::size_t... I>
		void RefreshSlotsOf(const BaseComponentPool& pool, std::uint8_t type, std::uint32_t first, std::uint32_t last, bool clear,
			std::index_sequence<I...>)
		{
			(RefreshSlot<I>(pool, type, first, last, clear), ...);
		}
		template <std::size_t I>
		void RefreshSlot(const BaseComponentPool& pool, std::uint8_t type, std::uint32_t first, std::uint32_t last, bool clear)
		{
			using Slot = impl::CacheSlot<std::tuple_element_t<I, std::tuple<Types...>>>;
			if constexpr (Slot::IS_COMPONENT)
			{
				if (Slot::Type::GetStaticType() != type)
					return;
				BaseComponentPool& source = const_cast<BaseComponentPool&>(pool);
				for (std::uint32_t i = first; i < last; ++i)
					std::get<I>(m_vEntries[i]) = clear ? nullptr : static_cast<typename Slot::Type*>(source.Get(m_vUIDs[i]));
			}
		}

		sys::Vector<Entry, std::uint32_t> m_vEntries;
	};

	class EntityCache
	{
	public:
		EntityCache() = default;
		EntityCache(const EntityCache&) = delete;
		EntityCache& operator=(const EntityCache&) = delete;
		~EntityCache();

		// The same type list gives the same cache until the next Clear.
		template <class... Types>
		ComponentCacheBase<Types...>& GetCache(const EntityState& state)
		{
			using Cache = ComponentCacheBase<Types...>;
			const CacheKey& key = Cache::GetKey();
			auto found = m_mCaches.find(key);
			if (found == m_mCaches.end())
				found = m_mCaches.emplace(key, sys::makePointer<Cache>(state, key, m_pSceneSystem)).first;
			return static_cast<Cache&>(*found->second);
		}

		void InsertEntity(const Entity& entity, const EntityPool& pool);
		void InsertEntity(const Entity& entity, const EntityPool& pool, std::bitset<64> mask);
		void InsertEntity(const Entity& entity, const EntityPool& pool, std::uint8_t type);
		void RemoveEntity(const Entity& entity);
		void RemoveEntity(const Entity& entity, std::bitset<64> mask);
		void RemoveEntity(const Entity& entity, const EntityPool& pool, std::uint8_t type);
		// Drops every entity the predicate names from every cache, in one pass per cache.
		void RemoveEntities(BaseComponentCache::Predicate isRemoved);
		void Refresh(const BaseComponentPool& pool);
		void RefreshEntities(const EntityState& state);
		void Clear();
		std::size_t GetNumCaches() const noexcept { return m_mCaches.size(); }
		// The scene system the caches take entity references from.
		void SetSceneSystem(const SceneSystem* system) noexcept;

	private:
		const SceneSystem* m_pSceneSystem = nullptr;
		std::unordered_map<CacheKey, sys::Pointer<BaseComponentCache>, CacheKeyHash> m_mCaches;
	};
}
