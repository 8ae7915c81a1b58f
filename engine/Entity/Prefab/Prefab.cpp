#include "engine/Entity/Prefab/Prefab.h"

#include "engine/Asset2/Declaration.h"
#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Entity/Data/PrefabComponent.h"
#include "engine/Entity/Runtime/EntityReference.h"

namespace vl::ecs
{
	namespace
	{
		using PrefabAttributeParam = asset2::AttributeDeclaration::AttributeTypeParam;

		template <class Inner>
		PrefabAttributeParam prefabAttribute(core::BaseAttributeEntry::TypeParam type, Inner inner)
		{
			return {std::move(type), sys::makePointer<core::AttributePolymorphicFunctions<asset2::BaseAsset, core::AttributeValueFunctions<Inner>>>(
										 core::AttributeValueFunctions<Inner>(std::move(inner)))};
		}

		template <class Value>
		PrefabAttributeParam prefabFlag(Value Prefab::* member, Value defaultValue)
		{
			return prefabAttribute(core::Variable::FromValue(defaultValue), core::impl::AttributePointerFunctions<Prefab, Value>(member));
		}
	}

	Prefab::Prefab() noexcept : m_usage(core::ClassUsage::Default) {}

	// Components go last first, as they were made in type order.
	Prefab::~Prefab()
	{
		while (!m_vComponents.IsEmpty())
			m_vComponents.PopBack();
	}

	asset2::AssetDeclaration Prefab::GenerateDeclaration()
	{
		asset2::AssetDeclaration::Entries attributes;
		// Writes go through the setter, which takes the new parent's share.
		using ParentFunctions = core::impl::AttributeAccessorFunctions<Prefab, sys::SharedPtr<Prefab>,
			sys::SharedPtr<Prefab> (Prefab::*)() const, void (Prefab::*)(sys::SharedPtr<Prefab>)>;
		attributes.EmplaceBack(u"Parent",
			prefabAttribute(core::TypeId(core::VariableType::Object, GetStaticType()),
				ParentFunctions(&Prefab::GetParentShared, &Prefab::SetParentShared)),
			std::uint8_t(1));
		attributes.EmplaceBack(u"QuickAccess", prefabFlag(&Prefab::m_quickAccess, false));
		attributes.EmplaceBack(u"Usage",
			prefabAttribute(core::Variable::FromValue(core::ClassUsage::Default),
				core::impl::AttributePointerDirtyFunctions<Prefab, core::ClassUsage>(&Prefab::m_usage, &Prefab::UsageChanged)));
		attributes.EmplaceBack(u"NonSpawnable", prefabFlag(&Prefab::m_nonSpawnable, false));
		attributes.EmplaceBack(u"RemoveInstancesIfExcluded", prefabFlag(&Prefab::m_removeInstancesIfExcluded, false));
		attributes.EmplaceBack(u"NumDynamicSpawns", prefabFlag(&Prefab::m_numDynamicSpawns, std::uint8_t(0)));
		return asset2::AssetDeclaration(u"Prefab", std::move(attributes), false, false);
	}

	std::uint8_t Prefab::GetOwnerType() noexcept
	{
		return core::ObjectHelper<EntityReference>::GetStaticType();
	}

	core::SpecificType Prefab::GetFullOwnerType() const
	{
		return core::SpecificType(GetOwnerType(), GetSubType());
	}

	void Prefab::SetParent(Prefab* parent) noexcept
	{
		if (parent != m_pParent.Get())
			m_pParent = sys::SharedPtr<Prefab>(parent);
	}

	void Prefab::SetParentShared(sys::SharedPtr<Prefab> parent)
	{
		ParentChanged(parent);
		SetParent(parent.Get());
	}

	void Prefab::SetComponent(std::uint8_t type, sys::Pointer<BasePrefabComponent> component)
	{
		while (m_vComponents.Size() <= type)
			m_vComponents.EmplaceBack();
		m_vComponents[type] = std::move(component);
	}

	void Prefab::SetComponents(Components&& components) noexcept
	{
		while (!m_vComponents.IsEmpty())
			m_vComponents.PopBack();
		std::swap(m_vComponents, components);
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
		unsigned int count = m_numDynamicSpawns;
		for (const sys::Pointer<BasePrefabComponent>& component : m_vComponents)
			if (component)
				count += component->CountSpawnedEntities();
		return count;
	}

	core::ClassUsage Prefab::GetActiveUsage() const
	{
		if (m_usage == core::ClassUsage::Final)
			return core::ClassUsage::Final;
		return IsAbstract() ? core::ClassUsage::Abstract : core::ClassUsage::Default;
	}

	bool Prefab::IsAbstract() const
	{
		return IsAbstractSelf() || IsAbstractThroughComponents();
	}

	bool Prefab::IsAbstractSelf() const noexcept
	{
		return m_usage == core::ClassUsage::Abstract;
	}

	bool Prefab::IsFinal() const noexcept
	{
		return m_usage == core::ClassUsage::Final;
	}

	void Prefab::MarkFinal() noexcept
	{
		m_usage = core::ClassUsage::Final;
	}

	void Prefab::SetUsage(core::ClassUsage usage)
	{
		m_usage = usage;
		UsageChanged();
	}

	bool Prefab::IsAbstractThroughComponents() const
	{
		for (const sys::Pointer<BasePrefabComponent>& component : m_vComponents)
			if (component && component->IsAbstract())
				return true;
		return false;
	}

	void Prefab::UsageChanged()
	{
		for (const sys::Pointer<BasePrefabComponent>& component : m_vComponents)
			if (component)
				component->UsageChanged(m_usage);
	}

	bool Prefab::IsBaseOf(const Prefab& prefab) const noexcept
	{
		for (const Prefab* current = &prefab; current; current = current->GetParent())
			if (current == this)
				return true;
		return false;
	}

	bool Prefab::IsBaseOf(std::uint64_t uid) const noexcept
	{
		for (const Prefab* current = this; current; current = current->GetParent())
			if (current->GetUID() == uid)
				return true;
		return false;
	}
}
