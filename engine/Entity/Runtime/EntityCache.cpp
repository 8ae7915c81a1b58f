#include "engine/Entity/Runtime/EntityCache.h"

namespace vl::ecs
{
	namespace
	{
		std::uint64_t fnv1a(std::uint64_t value, int bytes) noexcept
		{
			std::uint64_t hash = 1469598103934665603ull;
			for (int i = 0; i < bytes; ++i)
			{
				hash ^= (value >> (8 * i)) & 0xFF;
				hash *= 1099511628211ull;
			}
			return hash;
		}

		void combine(std::size_t& seed, std::uint64_t hash) noexcept
		{
			seed ^= hash + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
		}

		bool covers(std::bitset<64> mask, const std::bitset<64>& required) noexcept
		{
			return (mask & required) == required;
		}
	}

	std::size_t CacheKeyHash::operator()(const CacheKey& key) const noexcept
	{
		std::size_t seed = 0;
		combine(seed, fnv1a(key.reference ? 1 : 0, 1));
		combine(seed, fnv1a(key.data.to_ulong(), 1));
		combine(seed, fnv1a(key.required.to_ullong(), 8));
		combine(seed, fnv1a(key.optional.to_ullong(), 8));
		return seed;
	}

	EntityCache::~EntityCache() = default;

	void EntityCache::InsertEntity(const Entity& entity, const EntityPool& pool)
	{
		InsertEntity(entity, pool, std::bitset<64>(entity.GetMask()));
	}

	void EntityCache::InsertEntity(const Entity& entity, const EntityPool& pool, std::bitset<64> mask)
	{
		for (auto& [key, cache] : m_mCaches)
			if (covers(mask, key.required))
				cache->AddEntity(entity, pool);
	}

	void EntityCache::InsertEntity(const Entity& entity, const EntityPool& pool, std::uint8_t type)
	{
		const std::bitset<64> mask(entity.GetMask());
		for (auto& [key, cache] : m_mCaches)
		{
			if (!covers(mask, key.required))
				continue;
			if (key.required.test(type))
				cache->AddEntity(entity, pool);
			else if (key.optional.test(type))
				cache->RefreshEntity(pool.GetComponentPool(type), type, entity);
		}
	}

	void EntityCache::RemoveEntity(const Entity& entity)
	{
		RemoveEntity(entity, std::bitset<64>(entity.GetMask()));
	}

	void EntityCache::RemoveEntity(const Entity& entity, std::bitset<64> mask)
	{
		for (auto& [key, cache] : m_mCaches)
			if (covers(mask, key.required))
				cache->RemoveEntity(entity.GetUID());
	}

	void EntityCache::RemoveEntity(const Entity& entity, const EntityPool& pool, std::uint8_t type)
	{
		std::bitset<64> mask(entity.GetMask());
		mask.set(type);
		for (auto& [key, cache] : m_mCaches)
		{
			if (!covers(mask, key.required))
				continue;
			if (key.required.test(type))
				cache->RemoveEntity(entity.GetUID());
			else if (key.optional.test(type))
				cache->RefreshEntity(pool.GetComponentPool(type), type, entity);
		}
	}

	void EntityCache::RemoveEntities(BaseComponentCache::Predicate isRemoved)
	{
		for (auto& [key, cache] : m_mCaches)
			cache->RemoveEntities(isRemoved);
	}

	void EntityCache::Refresh(const BaseComponentPool& pool)
	{
		const std::uint8_t type = pool.GetType();
		for (auto& [key, cache] : m_mCaches)
			if (key.required.test(type) || key.optional.test(type))
				cache->RefreshPool(pool, type);
	}

	void EntityCache::RefreshEntities(const EntityState& state)
	{
		for (auto& [key, cache] : m_mCaches)
			if (key.data.any())
				cache->RefreshEntities(state);
	}

	void EntityCache::SetSceneSystem(const SceneSystem* system) noexcept
	{
		m_pSceneSystem = system;
		for (auto& [key, cache] : m_mCaches)
			cache->SetSceneSystem(system);
	}

	void EntityCache::Clear()
	{
		m_mCaches.clear();
	}
}
