#include "engine/Entity/Data/ComponentPoolGroup.h"

#include "engine/Entity/Data/BaseComponent.h"
#include "engine/Entity/Data/BaseComponentPool.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Runtime/Entity.h"

namespace vl::ecs
{
	ComponentPoolGroup::ComponentPoolGroup(const ComponentPoolGroup& other)
	{
		CopyPools(other.m_vPools);
	}

	// The pools' actions name the group they belong to, so a moved group
	// installs its own.
	ComponentPoolGroup::ComponentPoolGroup(ComponentPoolGroup&& other) noexcept
		: m_changeDelegate(other.m_changeDelegate), m_vPools(std::move(other.m_vPools))
	{
		InstallActions();
	}

	ComponentPoolGroup& ComponentPoolGroup::operator=(const ComponentPoolGroup& other)
	{
		if (this != &other)
		{
			DestroyPools();
			CopyPools(other.m_vPools);
		}
		return *this;
	}

	ComponentPoolGroup& ComponentPoolGroup::operator=(ComponentPoolGroup&& other) noexcept
	{
		if (this != &other)
		{
			DestroyPools();
			m_changeDelegate = other.m_changeDelegate;
			m_vPools = std::move(other.m_vPools);
			InstallActions();
		}
		return *this;
	}

	ComponentPoolGroup::~ComponentPoolGroup()
	{
		DestroyPools();
	}

	void ComponentPoolGroup::SetPools(Pools pools)
	{
		DestroyPools();
		m_vPools = std::move(pools);
		InstallActions();
	}

	void ComponentPoolGroup::Clear()
	{
		for (sys::Pointer<BaseComponentPool>& pool : m_vPools)
			pool->Clear();
	}

	sys::Pointer<BaseComponent> ComponentPoolGroup::CloneComponent(const BaseComponent& component) const
	{
		return m_vPools[component.GetDynamicType()]->CloneComponent(component);
	}

	void ComponentPoolGroup::InsertEntity(int uid, const Entity& source)
	{
		for (std::uint8_t type = 0; type < m_vPools.Size(); ++type)
			if (const BaseComponent* component = source.GetComponent(type))
				m_vPools[type]->Add(uid, *component);
	}

	void ComponentPoolGroup::RemoveEntity(const Entity& entity)
	{
		for (sys::Pointer<BaseComponentPool>& pool : m_vPools)
			pool->Remove(entity.GetUID());
	}

	void ComponentPoolGroup::RemoveEntities(sys::FunctionRef<bool(int)> isRemoved)
	{
		for (sys::Pointer<BaseComponentPool>& pool : m_vPools)
			pool->RemoveMany(isRemoved);
	}

	void ComponentPoolGroup::ReplaceEntity(const Entity& target, const Entity& source)
	{
		const int uid = target.GetUID();
		for (sys::Pointer<BaseComponentPool>& pool : m_vPools)
		{
			BaseComponent* destination = pool->Get(uid);
			const BaseComponent* value = source.GetComponent(pool->GetType());
			if (value && destination)
				pool->Assign(*destination, *value);
			else if (value)
				pool->Add(uid, *value);
			else if (destination)
				pool->RemoveComponent(*destination);
		}
	}

	void ComponentPoolGroup::InsertComponents(ComponentPoolGroup&& other)
	{
		for (std::uint8_t type = 0; type < m_vPools.Size(); ++type)
			m_vPools[type]->Insert(std::move(*other.m_vPools[type]));
	}

	void ComponentPoolGroup::CopyInterpolateState()
	{
		for (std::uint8_t type : ComponentRegistry::GetInterpolateVector())
			m_vPools[type]->CopyInterpolateState();
	}

	void ComponentPoolGroup::CopyInterpolateStateFor(int uid)
	{
		for (std::uint8_t type : ComponentRegistry::GetInterpolateVector())
			m_vPools[type]->CopyInterpolateStateFor(uid);
	}

	void ComponentPoolGroup::CopyPools(sys::ArrayView<const sys::Pointer<BaseComponentPool>, std::uint8_t> pools)
	{
		m_vPools.Reserve(std::size_t(m_vPools.Size()) + pools.Size());
		for (const sys::Pointer<BaseComponentPool>& pool : pools)
			m_vPools.EmplaceBack(pool->Clone());
		InstallActions();
	}

	void ComponentPoolGroup::DestroyPools() noexcept
	{
		while (!m_vPools.IsEmpty())
			m_vPools.PopBack();
	}

	void ComponentPoolGroup::InstallActions() noexcept
	{
		for (sys::Pointer<BaseComponentPool>& pool : m_vPools)
			pool->SetChangeAction(BaseComponentPool::ChangeAction::Bind<&ComponentPoolGroup::OnPoolChanged>(this));
	}
}
