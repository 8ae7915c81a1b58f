#include "engine/Entity/Prefab/Prefab.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Entity/Data/PrefabComponent.h"

namespace vl::ecs
{
	Prefab::Prefab(std::u16string name, std::uint16_t subType, Prefab* parent)
		: m_name(std::move(name)), m_subType(subType), m_pParent(parent), m_usage(core::ClassUsage::Default)
	{
	}

	Prefab::~Prefab() = default;

	void Prefab::SetComponent(std::uint8_t type, sys::Pointer<BasePrefabComponent> component)
	{
		while (m_vComponents.Size() <= type)
			m_vComponents.EmplaceBack();
		m_vComponents[type] = std::move(component);
	}

	// Slots of types that were never given a component are skipped.
	void Prefab::Init(Entity& entity) const
	{
		for (const sys::Pointer<BasePrefabComponent>& component : m_vComponents)
			if (component)
				component->InitEntity(entity);
	}

	void Prefab::Apply(Entity& entity) const
	{
		for (const sys::Pointer<BasePrefabComponent>& component : m_vComponents)
			if (component)
				component->ApplyEntity(entity);
	}

	void Prefab::OnCreate(const PrefabEntityCreateParams& params) const
	{
		for (const sys::Pointer<BasePrefabComponent>& component : m_vComponents)
			if (component)
				component->OnCreate(params);
	}

	void Prefab::OnCreateDirect(Entity& entity, PrefabEntityCreateDirectParams& params) const
	{
		for (const sys::Pointer<BasePrefabComponent>& component : m_vComponents)
			if (component)
				component->OnCreateDirect(entity, params);
	}

	unsigned int Prefab::CountComposites() const
	{
		unsigned int count = 0;
		for (const sys::Pointer<BasePrefabComponent>& component : m_vComponents)
			if (component)
				count += component->CountComposites();
		return count;
	}

	unsigned int Prefab::CountSpawnedEntities() const
	{
		unsigned int count = 1;
		for (const sys::Pointer<BasePrefabComponent>& component : m_vComponents)
			if (component)
				count += component->CountSpawnedEntities();
		return count;
	}

	bool Prefab::IsAbstract() const
	{
		if (m_usage == core::ClassUsage::Abstract)
			return true;
		for (const sys::Pointer<BasePrefabComponent>& component : m_vComponents)
			if (component && component->IsAbstract())
				return true;
		return false;
	}

	void Prefab::UsageChanged(core::ClassUsage usage)
	{
		m_usage = usage;
		for (const sys::Pointer<BasePrefabComponent>& component : m_vComponents)
			if (component)
				component->UsageChanged(usage);
	}

	bool Prefab::IsBaseOf(const Prefab& prefab) const noexcept
	{
		for (const Prefab* current = &prefab; current; current = current->GetParent())
			if (current == this)
				return true;
		return false;
	}
}
