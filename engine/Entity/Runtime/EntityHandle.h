#pragma once
// A weak value handle of an entity: a UID and the entity state it resolves
// in. Records move inside their pools; holders keep handles and resolve them
// when they need the record.

#include <cstdint>

namespace vl::ecs
{
	class Entity;
	class EntityState;

	class EntityHandle
	{
	public:
		static constexpr int INVALID_UID = 0x7FFFFFFF;

		EntityHandle() noexcept = default;
		EntityHandle(const EntityState& state, int uid) noexcept : m_uid(uid), m_pState(&state) {}
		EntityHandle(const EntityHandle&) noexcept = default;
		EntityHandle& operator=(const EntityHandle&) noexcept = default;
		// A moved-from handle is empty.
		EntityHandle(EntityHandle&& other) noexcept : m_uid(other.m_uid), m_pState(other.m_pState) { other.Invalidate(); }
		EntityHandle& operator=(EntityHandle&& other) noexcept
		{
			m_uid = other.m_uid;
			m_pState = other.m_pState;
			if (this != &other)
				other.Invalidate();
			return *this;
		}

		// The record, or null without a state or when the state holds no such UID.
		Entity* Get() const;
		Entity* operator->() const { return Get(); }
		operator Entity*() const { return Get(); }
		explicit operator bool() const { return Get() != nullptr; }
		bool IsValid() const { return Get() != nullptr; }
		// Has a state and a UID; it may still not resolve.
		bool IsValidHandle() const noexcept { return m_pState && m_uid != INVALID_UID; }
		bool IsTemporary() const noexcept { return m_uid < 0; }
		int GetUID() const noexcept { return m_uid; }
		const EntityState* GetEntities() const noexcept { return m_pState; }
		void Invalidate() noexcept
		{
			m_uid = INVALID_UID;
			m_pState = nullptr;
		}

		friend bool operator==(const EntityHandle& a, const EntityHandle& b) noexcept
		{
			return a.m_pState == b.m_pState && a.m_uid == b.m_uid;
		}
		bool operator==(const Entity& entity) const { return Get() == &entity; }
		bool operator==(const Entity* entity) const { return Get() == entity; }
		// By UID, equal UIDs by state address: handles key ordered containers.
		friend bool operator<(const EntityHandle& a, const EntityHandle& b) noexcept
		{
			if (a.m_uid != b.m_uid)
				return a.m_uid < b.m_uid;
			return reinterpret_cast<std::uintptr_t>(a.m_pState) < reinterpret_cast<std::uintptr_t>(b.m_pState);
		}

	private:
		int m_uid = INVALID_UID;
		const EntityState* m_pState = nullptr;
	};
}
