#pragma once
// The record of one entity, stored by value in an entity pool. Components live
// in the pool's component pools under the entity's UID, data records in the
// pool's data pools at the entity's index; the record keeps which components
// are active, its flags, UID, reference, prefab and name.

#include "engine/Entity/Runtime/Serialization.h"
#include "sdk/System/Generator.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <type_traits>

namespace vl::ecs
{
	struct BaseComponent;
	class BaseData;
	class EntityPool;
	class EntityReference;
	class Prefab;

	class Entity
	{
	public:
		static constexpr int INVALID_UID = 0x7FFFFFFF;

		enum class Lifecycle : std::uint8_t
		{
			Created = 0,
			Started = 1,
			Removed = 2,
		};

		// Holds no pointer into itself: pools move their records as bytes.
		using IsTriviallyRelocatable = std::true_type;

		Entity(sys::WStringView name, EntityPool& pool) noexcept;
		// A copy placed into `pool`: pending activation is cleared; reference
		// and UID are copied as they are (the pool's insertion resets them).
		Entity(const Entity& other, EntityPool& pool) noexcept;
		Entity(const Entity& other) noexcept;
		Entity(Entity&& other) noexcept;
		Entity& operator=(const Entity&) = delete;
		// Takes every field; used when a pool closes the gaps of removed records.
		Entity& operator=(Entity&& other) noexcept;
		~Entity();

		// Identity, not equal contents.
		bool operator==(const Entity& other) const noexcept { return this == &other; }

		// Components and data become copies of the other's, then the mask and
		// flags; UID, lifecycle, reference, prefab and name stay.
		void Assign(const Entity& other);

		BaseComponent& AttachComponent(const BaseComponent& component);
		BaseComponent& AttachComponent(std::uint8_t type);
		void DetachComponent(std::uint8_t type);
		// Only when the pool holds a component of the type for this entity.
		void ActivateComponent(std::uint8_t type);
		void DeactivateComponent(std::uint8_t type) noexcept { m_mask &= ~bit(type); }
		void SetComponentActive(std::uint8_t type, bool active);
		bool IsComponentActive(std::uint8_t type) const noexcept { return (m_mask & bit(type)) != 0; }
		bool HasComponent(std::uint8_t type) const;
		// Active or not; the mask is not consulted.
		BaseComponent* GetComponent(std::uint8_t type);
		const BaseComponent* GetComponent(std::uint8_t type) const;
		// Every component the entity has, in type id order.
		sys::Generator<const BaseComponent&> GetComponents() const;

		BaseData& GetData(std::uint8_t type);
		const BaseData& GetData(std::uint8_t type) const;
		sys::Vector<const BaseData*, std::uint8_t> GetDatas() const;

		std::uint64_t GetMask() const noexcept { return m_mask; }
		EntityPool& GetPool() noexcept { return *m_pPool; }
		const EntityPool& GetPool() const noexcept { return *m_pPool; }
		Prefab* GetPrefab() const noexcept { return m_pPrefab.Get(); }
		int GetUID() const noexcept { return m_uid; }
		sys::WStringView GetName() const noexcept { return m_name; }
		Serialization GetSerialization() const noexcept { return m_serialization; }
		EntityReference& GetReference() const noexcept { return *m_pReference; }
		EntityReference* TryGetReference() const noexcept { return m_pReference; }
		// The prefab's sub-type, 0xFFFF without prefab.
		std::uint16_t GetSubType() const noexcept;

		bool IsActiveSelf() const noexcept { return m_enabled; }
		bool IsActive() const noexcept { return m_enabled && m_parentActive; }
		bool IsActiveWorld() const noexcept { return m_lifecycle != Lifecycle::Removed && IsActive(); }
		bool IsStarted() const noexcept { return m_lifecycle != Lifecycle::Created; }
		bool IsPendingRemoval() const noexcept { return m_lifecycle == Lifecycle::Removed; }
		bool IsPendingActivation() const noexcept { return m_pendingActivation; }
		bool IsPooled() const noexcept { return m_pooled; }
		bool IsTemporary() const noexcept { return m_uid < 0; }
		bool CanSerialize() const noexcept { return m_serialization != Serialization::None; }
		bool IsParentActive() const noexcept { return m_parentActive; }

		void SetActive(bool active) noexcept { m_enabled = active; }
		// Written only by the hierarchy record.
		void _SetParentActive(bool active) noexcept { m_parentActive = active; }
		void SetPendingActivation(bool pending) noexcept { m_pendingActivation = pending; }
		void SetSerialization(Serialization serialization) noexcept { m_serialization = serialization; }
		void SetUID(int uid) noexcept { m_uid = uid; }
		void SetNameStore(sys::WStringView name) noexcept { m_name = name; }
		void StoreReference(const EntityReference& reference) noexcept { m_pReference = const_cast<EntityReference*>(&reference); }
		void ClearReference() noexcept { m_pReference = nullptr; }
		// Takes a count on the new prefab before dropping the old one.
		void SetPrefab(Prefab* prefab) noexcept;

		void MarkStarted() noexcept { m_lifecycle = Lifecycle::Started; }
		void MarkPoolRespawned() noexcept { m_lifecycle = Lifecycle::Started; }
		void MarkRemoved() noexcept { m_lifecycle = Lifecycle::Removed; }
		void MarkPooled() noexcept { m_pooled = true; }
		void MarkUnpooled() noexcept { m_pooled = false; }

	private:
		friend class EntityPool;

		static constexpr std::uint64_t bit(std::uint8_t type) noexcept { return std::uint64_t(1) << (type & 63); }

		std::uint64_t m_mask = 0;
		EntityPool* m_pPool;
		bool m_enabled = true;
		bool m_parentActive = true;
		bool m_pendingActivation = false;
		Serialization m_serialization = Serialization::CurrentScene;
		Lifecycle m_lifecycle = Lifecycle::Created;
		bool m_pooled = false;
		int m_uid = INVALID_UID;
		EntityReference* m_pReference = nullptr;
		sys::SharedPtr<Prefab> m_pPrefab;
		sys::WStringView m_name;
	};

	bool isTemporary(int uid) noexcept;
	bool isTemporary(const Entity& entity) noexcept;
	// The temporary-UID counter value that produced the UID (-1 gives 0).
	unsigned int fromTempUid(int uid) noexcept;
	// True when the entity has a prefab that is the given one or derives from it.
	bool checkEntityInheritance(const Entity& entity, const Prefab& prefab);
	// False for no entity, true for no prefab.
	bool checkEntityInheritance(const Entity* entity, const Prefab* prefab);
}
