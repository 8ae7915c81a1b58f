#include "engine/Entity/Runtime/Entity.h"

#include "engine/Entity/Data/BaseComponentPool.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/EntityPool.h"

namespace vl::ecs
{
	Entity::Entity(sys::WStringView name, EntityPool& pool) noexcept : m_pPool(&pool), m_name(name) {}

	Entity::Entity(const Entity& other, EntityPool& pool) noexcept : Entity(other)
	{
		m_pPool = &pool;
		m_pendingActivation = false;
	}

	Entity::Entity(const Entity& other) noexcept
		: m_mask(other.m_mask), m_pPool(other.m_pPool), m_enabled(other.m_enabled), m_parentActive(other.m_parentActive),
		  m_pendingActivation(other.m_pendingActivation), m_serialization(other.m_serialization),
		  m_lifecycle(other.m_lifecycle), m_pooled(other.m_pooled), m_uid(other.m_uid), m_pReference(other.m_pReference),
		  m_pPrefab(other.m_pPrefab), m_name(other.m_name)
	{
	}

	Entity::Entity(Entity&& other) noexcept
		: m_mask(other.m_mask), m_pPool(other.m_pPool), m_enabled(other.m_enabled), m_parentActive(other.m_parentActive),
		  m_pendingActivation(other.m_pendingActivation), m_serialization(other.m_serialization),
		  m_lifecycle(other.m_lifecycle), m_pooled(other.m_pooled), m_uid(other.m_uid), m_pReference(other.m_pReference),
		  m_pPrefab(std::move(other.m_pPrefab)), m_name(other.m_name)
	{
	}

	Entity& Entity::operator=(Entity&& other) noexcept
	{
		m_mask = other.m_mask;
		m_pPool = other.m_pPool;
		m_enabled = other.m_enabled;
		m_parentActive = other.m_parentActive;
		m_pendingActivation = other.m_pendingActivation;
		m_serialization = other.m_serialization;
		m_lifecycle = other.m_lifecycle;
		m_pooled = other.m_pooled;
		m_uid = other.m_uid;
		m_pReference = other.m_pReference;
		m_pPrefab = std::move(other.m_pPrefab);
		m_name = other.m_name;
		return *this;
	}

	Entity::~Entity() = default;

	void Entity::Assign(const Entity& other)
	{
		m_pPool->ReplaceEntity(*this, other);
		m_mask = other.m_mask;
		m_enabled = other.m_enabled;
		m_parentActive = other.m_parentActive;
		m_serialization = other.m_serialization;
		m_pendingActivation = other.m_pendingActivation;
		m_pooled = other.m_pooled;
	}

	BaseComponent& Entity::AttachComponent(const BaseComponent& component)
	{
		const std::uint8_t type = component.GetDynamicType();
		m_mask |= bit(type);
		return m_pPool->GetComponentPool(type).Add(m_uid, component);
	}

	BaseComponent& Entity::AttachComponent(std::uint8_t type)
	{
		m_mask |= bit(type);
		return m_pPool->AttachComponent(m_uid, type);
	}

	void Entity::DetachComponent(std::uint8_t type)
	{
		m_pPool->GetComponentPool(type).Remove(m_uid);
		m_mask &= ~bit(type);
	}

	void Entity::ActivateComponent(std::uint8_t type)
	{
		if (HasComponent(type))
			m_mask |= bit(type);
	}

	void Entity::SetComponentActive(std::uint8_t type, bool active)
	{
		if (active)
			ActivateComponent(type);
		else
			DeactivateComponent(type);
	}

	bool Entity::HasComponent(std::uint8_t type) const
	{
		return m_pPool->GetComponentPool(type).Has(m_uid);
	}

	BaseComponent* Entity::GetComponent(std::uint8_t type)
	{
		return m_pPool->GetComponentPool(type).Get(m_uid);
	}

	const BaseComponent* Entity::GetComponent(std::uint8_t type) const
	{
		return const_cast<BaseComponentPool&>(m_pPool->GetComponentPool(type)).Get(m_uid);
	}

	sys::Generator<const BaseComponent&> Entity::GetComponents() const
	{
		const std::uint8_t count = ComponentRegistry::GetNumComponents();
		for (std::uint8_t type = 0; type < count; ++type)
			if (const BaseComponent* component = GetComponent(type))
				co_yield *component;
	}

	BaseData& Entity::GetData(std::uint8_t type)
	{
		return m_pPool->GetData(*this, type);
	}

	const BaseData& Entity::GetData(std::uint8_t type) const
	{
		return m_pPool->GetData(*this, type);
	}

	sys::Vector<const BaseData*, std::uint8_t> Entity::GetDatas() const
	{
		sys::Vector<const BaseData*, std::uint8_t> datas;
		const std::uint8_t count = DataRegistry::GetNumData();
		datas.Reserve(count);
		for (std::uint8_t type = 0; type < count; ++type)
			datas.PushBack(&GetData(type));
		return datas;
	}

	std::uint16_t Entity::GetSubType() const noexcept
	{
		return m_pPrefab ? m_pPrefab->GetSubType() : Prefab::NO_SUBTYPE;
	}

	void Entity::SetPrefab(Prefab* prefab) noexcept
	{
		m_pPrefab = sys::SharedPtr<Prefab>(prefab);
	}

	bool isTemporary(int uid) noexcept
	{
		return uid < 0;
	}

	bool isTemporary(const Entity& entity) noexcept
	{
		return entity.GetUID() < 0;
	}

	unsigned int fromTempUid(int uid) noexcept
	{
		return ~static_cast<unsigned int>(uid);
	}

	bool checkEntityInheritance(const Entity& entity, const Prefab& prefab)
	{
		const Prefab* own = entity.GetPrefab();
		return own && prefab.IsBaseOf(*own);
	}

	bool checkEntityInheritance(const Entity* entity, const Prefab* prefab)
	{
		if (!entity)
			return false;
		if (!prefab)
			return true;
		return checkEntityInheritance(*entity, *prefab);
	}
}
