#include "engine/Entity/Runtime/EntityDiff.h"

#include "engine/Entity/Data/BaseComponent.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Log.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "engine/Entity/Runtime/ParentData.h"

#include <algorithm>

namespace vl::ecs
{
	namespace
	{
		// The records of the two engine data types, found by name so that a
		// diff never takes their ids out of registration order; null while
		// the type is not registered.
		ParentData* parentOf(const Entity& entity)
		{
			const std::uint8_t type = DataRegistry::GetDataID(u"Parent");
			return type == BaseData::INVALID_TYPE ? nullptr : &static_cast<ParentData&>(const_cast<Entity&>(entity).GetData(type));
		}

		CompositeData* compositesOf(const Entity& entity)
		{
			const std::uint8_t type = DataRegistry::GetDataID(u"Composites");
			return type == BaseData::INVALID_TYPE ? nullptr : &static_cast<CompositeData&>(const_cast<Entity&>(entity).GetData(type));
		}

		int parentUidOf(const Entity& entity)
		{
			const ParentData* record = parentOf(entity);
			return record ? record->GetParentUID() : EntityDiff::NO_PARENT;
		}

		template <class Entry>
		const core::Variable* findValue(const EntityDiff::Values<Entry>& values, const Entry* entry)
		{
			for (const auto& [attribute, value] : values)
				if (attribute == entry)
					return &value;
			return nullptr;
		}

		// A later value of the same attribute replaces the earlier one in place.
		template <class Entry>
		void mergeValues(EntityDiff::Values<Entry>& target, const EntityDiff::Values<Entry>& source)
		{
			for (const auto& [attribute, value] : source)
			{
				bool replaced = false;
				for (auto& [existing, existingValue] : target)
					if (existing == attribute)
					{
						existingValue = value;
						replaced = true;
						break;
					}
				if (!replaced)
					target.EmplaceBack(attribute, value);
			}
		}

		template <class Entry, class Owner>
		void writeValues(const EntityDiff::Values<Entry>& values, Owner& object)
		{
			for (const auto& [attribute, value] : values)
				attribute->SetValue(object, value.ToView());
		}

		// Values the object still shows go back to the base's.
		template <class Entry, class Owner>
		void revertValues(const EntityDiff::Values<Entry>& values, Owner& object, const Owner& base)
		{
			for (const auto& [attribute, value] : values)
				if (attribute->IsEqual(object, value.ToView()))
					attribute->SetValue(object, base);
		}

		// New values, written where the previous diff had none or another;
		// then the previous values the new diff does not have, reverted
		// (only when `revertRest`).
		template <class Entry, class Owner>
		void exchangeValues(const EntityDiff::Values<Entry>& values, const EntityDiff::Values<Entry>& previous, Owner& object,
			const Owner* base, bool revertRest)
		{
			for (const auto& [attribute, value] : values)
			{
				const core::Variable* old = findValue(previous, attribute);
				if (!old || !(*old == value))
					attribute->SetValue(object, value.ToView());
			}
			if (!revertRest || !base)
				return;
			for (const auto& [attribute, value] : previous)
				if (!findValue(values, attribute) && attribute->IsEqual(object, value.ToView()))
					attribute->SetValue(object, *base);
		}

		void notifyEntity(const DiffNotifications& notifications, Entity& entity, bool active)
		{
			if (notifications.entityActiveChanged)
				notifications.entityActiveChanged(notifications.object, entity, active);
		}

		void notifyComponent(const DiffNotifications& notifications, Entity& entity, BaseComponent& component, bool active)
		{
			if (notifications.componentActiveChanged)
				notifications.componentActiveChanged(notifications.object, entity, component, active);
		}

		// Moves the entity under the parent of the UID; a UID that names no
		// entity of the world leaves the parent as it is.
		void moveToParent(Entity& entity, int parentUid, EntityManager& manager)
		{
			if (parentUid == EntityDiff::NO_PARENT)
			{
				if (ParentData* record = parentOf(entity))
					record->RemoveFromParent();
				return;
			}
			Entity* parent = manager.GetEntityByUID(parentUid);
			if (!parent)
			{
				Log::Warning(nullptr, "Cannot move entity {} under parent {}: the world has no entity with that UID.", entity.GetUID(),
					parentUid);
				return;
			}
			if (ParentData* record = parentOf(*parent))
				record->AddChild(manager.GetHandle(entity));
		}

		void applyComponent(Entity& entity, std::uint8_t type, const EntityDiff::ComponentEntry& entry, bool createMissing,
			const DiffNotifications& notifications)
		{
			BaseComponent* component = entity.GetComponent(type);
			if (!component && createMissing)
				component = &entity.AttachComponent(type);
			if (!component)
				return;
			if (entry.active != EntityDiff::NO_CHANGE)
				notifyComponent(notifications, entity, *component, entry.active == 1);
			writeValues(entry.values, *component);
		}

		void revertComponent(Entity& entity, const Entity& base, std::uint8_t type, const EntityDiff::ComponentEntry& entry,
			const DiffNotifications& notifications)
		{
			BaseComponent* component = entity.GetComponent(type);
			const BaseComponent* baseComponent = base.GetComponent(type);
			// An entry of a component the base lacks has nothing to go back to.
			if (!component || !baseComponent)
				return;
			if (entry.active != EntityDiff::NO_CHANGE)
				notifyComponent(notifications, entity, *component, base.IsComponentActive(type));
			revertValues(entry.values, *component, *baseComponent);
		}

		void applyComposite(Entity& entity, std::uint32_t uid, const EntityDiff::CompositeEntry& entry, bool createMissing)
		{
			CompositeData* composites = compositesOf(entity);
			if (!composites)
				return;
			BaseComposite* composite = composites->GetComposite(uid);
			if (!composite && createMissing && EntityDiff::GetRegistry())
				if (sys::SharedPtr<BaseComposite> created = EntityDiff::GetRegistry()->CreateComposite(entry.type))
				{
					created->SetUID(uid);
					composite = &composites->AddComposite(std::move(created));
				}
			if (!composite)
				return;
			if (entry.enabled != EntityDiff::NO_CHANGE)
				composite->SetEnabled(entry.enabled == 1);
			writeValues(entry.values, *composite);
		}

		void revertComposite(Entity& entity, const Entity& base, std::uint32_t uid, const EntityDiff::CompositeEntry& entry)
		{
			CompositeData* composites = compositesOf(entity);
			CompositeData* baseComposites = compositesOf(base);
			BaseComposite* composite = composites ? composites->GetComposite(uid) : nullptr;
			const BaseComposite* baseComposite = baseComposites ? baseComposites->GetComposite(uid) : nullptr;
			if (!composite || !baseComposite)
				return;
			if (entry.enabled != EntityDiff::NO_CHANGE)
				composite->SetEnabled(baseComposite->IsSelfEnabled());
			revertValues(entry.values, *composite, *baseComposite);
		}
	}

	DiffNotifications makeEntityManagerNotifications(EntityManager& manager)
	{
		DiffNotifications notifications;
		notifications.object = &manager;
		notifications.entityActiveChanged = [](void* object, Entity& entity, bool active)
		{ static_cast<EntityManager*>(object)->ActivateEntity(entity, active); };
		notifications.componentActiveChanged = [](void* object, Entity& entity, BaseComponent& component, bool active)
		{ static_cast<EntityManager*>(object)->ActivateComponent(entity, component.GetDynamicType(), active); };
		return notifications;
	}

	void EntityDiff::Clear()
	{
		m_active = NO_CHANGE;
		m_parentUID = SAME_PARENT;
		m_mComponents.clear();
		m_vData.Clear();
		m_vComposites.Clear();
	}

	void EntityDiff::SizeDataSlots()
	{
		while (m_vData.Size() < DataRegistry::GetNumData())
			m_vData.EmplaceBack();
	}

	EntityDiff::DataValues& EntityDiff::GetDataEntry(std::uint8_t type)
	{
		while (m_vData.Size() <= type)
			m_vData.EmplaceBack();
		return m_vData[type];
	}

	EntityDiff::CompositeEntry& EntityDiff::AddCompositeEntry(std::uint32_t uid, std::u16string type)
	{
		CompositeEntry entry;
		entry.type = std::move(type);
		return m_vComposites.EmplaceBack(uid, std::move(entry)).second;
	}

	sys::Pointer<EntityDiff> EntityDiff::CreateDiff(const Entity& entity, const Entity& base)
	{
		sys::Pointer<EntityDiff> diff = sys::makePointer<EntityDiff>();
		diff->CreateFrom(entity, base);
		return diff;
	}

	void EntityDiff::CreateFrom(const Entity& entity, const Entity& base)
	{
		Clear();
		SizeDataSlots();
		if (entity.IsActiveSelf() != base.IsActiveSelf())
			m_active = entity.IsActiveSelf() ? 1 : 0;
		const int parent = parentUidOf(entity);
		if (parent != parentUidOf(base))
			m_parentUID = parent;

		for (const BaseComponent& component : entity.GetComponents())
		{
			const std::uint8_t type = component.GetDynamicType();
			const ComponentDeclaration& declaration = component.GetDeclaration();
			const BaseComponent* baseComponent = base.GetComponent(type);
			const bool entityBit = entity.IsComponentActive(type);
			const bool baseBit = baseComponent && base.IsComponentActive(type);
			const BoolDiff active = entityBit == baseBit ? NO_CHANGE : BoolDiff(entityBit ? 1 : 0);
			const bool differs = !baseComponent || !declaration.AreEqual(component, *baseComponent);
			if (active == NO_CHANGE && !differs)
				continue;
			ComponentEntry& entry = m_mComponents[type];
			entry.active = active;
			if (differs)
				for (const ComponentDeclaration::Entry& attribute : declaration.GetEntries())
					if (!baseComponent || !attribute.AreEqual(component, *baseComponent))
						entry.values.EmplaceBack(&attribute, attribute.GetValue(component));
		}

		for (std::uint8_t type = 0; type < DataRegistry::GetNumData(); ++type)
		{
			const DataDeclaration& declaration = DataRegistry::GetDeclaration(type);
			const BaseData& record = entity.GetData(type);
			const BaseData& baseRecord = base.GetData(type);
			if (declaration.AreEqual(record, baseRecord, entity, base))
				continue;
			for (const DataDeclaration::Entry& attribute : declaration.GetEntries(entity))
				if (!attribute.AreEqual(record, baseRecord))
					m_vData[type].EmplaceBack(&attribute, attribute.GetValue(record));
		}

		const CompositeData* composites = compositesOf(entity);
		const CompositeData* baseComposites = compositesOf(base);
		if (!composites)
			return;
		for (const auto& [uid, composite] : composites->GetComposites())
		{
			const BaseComposite* baseComposite = baseComposites ? baseComposites->GetComposite(uid) : nullptr;
			const BoolDiff enabled = baseComposite && baseComposite->IsSelfEnabled() != composite->IsSelfEnabled()
				? BoolDiff(composite->IsSelfEnabled() ? 1 : 0)
				: NO_CHANGE;
			const CompositeDeclaration& declaration = composite->GetDeclaration();
			const bool differs = !baseComposite || !declaration.AreEqual(*composite, *baseComposite);
			if (enabled == NO_CHANGE && !differs)
				continue;
			CompositeEntry& entry = AddCompositeEntry(uid, declaration.GetName().ToString());
			entry.enabled = enabled;
			if (differs)
				for (const CompositeDeclaration::Entry& attribute : declaration.GetEntries())
					if (!baseComposite || !attribute.AreEqual(*composite, *baseComposite))
						entry.values.EmplaceBack(&attribute, attribute.GetValue(*composite));
		}
	}

	sys::Pointer<EntityDiff> EntityDiff::CreateDiffNonDefault(const Entity& entity)
	{
		sys::Pointer<EntityDiff> diff = sys::makePointer<EntityDiff>();
		diff->CreateNonDefault(entity);
		return diff;
	}

	void EntityDiff::CreateNonDefault(const Entity& entity)
	{
		Clear();
		SizeDataSlots();
		if (!entity.IsActiveSelf())
			m_active = 0;
		const int parent = parentUidOf(entity);
		if (parent != NO_PARENT)
			m_parentUID = parent;
		for (const BaseComponent& component : entity.GetComponents())
		{
			const std::uint8_t type = component.GetDynamicType();
			ComponentEntry& entry = m_mComponents[type];
			entry.active = entity.IsComponentActive(type) ? NO_CHANGE : 0;
			for (const ComponentDeclaration::Entry& attribute : component.GetDeclaration().GetEntries())
				if (!attribute.IsDefault(component))
					entry.values.EmplaceBack(&attribute, attribute.GetValue(component));
		}
		for (std::uint8_t type = 0; type < DataRegistry::GetNumData(); ++type)
		{
			const BaseData& record = entity.GetData(type);
			for (const DataDeclaration::Entry& attribute : DataRegistry::GetDeclaration(type).GetEntries(entity))
				if (!attribute.IsDefault(record))
					m_vData[type].EmplaceBack(&attribute, attribute.GetValue(record));
		}
		if (const CompositeData* composites = compositesOf(entity))
			for (const auto& [uid, composite] : composites->GetComposites())
			{
				CompositeEntry& entry = AddCompositeEntry(uid, composite->GetDeclaration().GetName().ToString());
				entry.enabled = composite->IsSelfEnabled() ? NO_CHANGE : 0;
				for (const CompositeDeclaration::Entry& attribute : composite->GetDeclaration().GetEntries())
					if (!attribute.IsDefault(*composite))
						entry.values.EmplaceBack(&attribute, attribute.GetValue(*composite));
			}
	}

	sys::Pointer<EntityDiff> EntityDiff::CreateCombined(sys::ArrayView<const std::reference_wrapper<const EntityDiff>, std::uint8_t> diffs)
	{
		if (diffs.Size() == 1)
			return nullptr;
		sys::Pointer<EntityDiff> combined = sys::makePointer<EntityDiff>();
		combined->SizeDataSlots();
		for (const EntityDiff& diff : diffs)
		{
			if (diff.m_active != NO_CHANGE)
				combined->m_active = diff.m_active;
			if (diff.m_parentUID != SAME_PARENT)
				combined->m_parentUID = diff.m_parentUID;
			for (std::uint8_t type = 0; type < diff.m_vData.Size(); ++type)
				mergeValues(combined->GetDataEntry(type), diff.m_vData[type]);
			// Components in order of first appearance: the map keeps no order
			// of its own, so each diff's types are merged by ascending id.
			sys::Vector<std::uint8_t, std::uint8_t> types;
			for (const auto& [type, entry] : diff.m_mComponents)
				types.PushBack(type);
			std::sort(types.begin(), types.end());
			for (std::uint8_t type : types)
			{
				const ComponentEntry& entry = diff.m_mComponents.at(type);
				ComponentEntry& target = combined->m_mComponents[type];
				if (entry.active != NO_CHANGE)
					target.active = entry.active;
				mergeValues(target.values, entry.values);
			}
			for (const auto& [uid, entry] : diff.m_vComposites)
			{
				CompositeEntry* target = nullptr;
				for (auto& [existing, existingEntry] : combined->m_vComposites)
					if (existing == uid)
						target = &existingEntry;
				if (!target)
					target = &combined->AddCompositeEntry(uid, entry.type);
				if (entry.enabled != NO_CHANGE)
					target->enabled = entry.enabled;
				mergeValues(target->values, entry.values);
			}
		}
		return combined;
	}

	void EntityDiff::ApplyTo(Entity& entity, EntityManager& manager, const DiffNotifications& notifications) const
	{
		const EntityHandle handle = manager.GetHandle(entity);
		if (m_parentUID != SAME_PARENT)
			moveToParent(entity, m_parentUID, manager);
		ApplyToSimple(*handle.Get(), false, notifications);
	}

	void EntityDiff::ApplyToSimple(Entity& entity, bool createMissing, const DiffNotifications& notifications) const
	{
		if (m_active != NO_CHANGE)
			notifyEntity(notifications, entity, m_active == 1);
		for (const auto& [type, entry] : m_mComponents)
			applyComponent(entity, type, entry, createMissing, notifications);
		for (std::uint8_t type = 0; type < m_vData.Size(); ++type)
			if (!m_vData[type].IsEmpty())
				writeValues(m_vData[type], entity.GetData(type));
		for (const auto& [uid, entry] : m_vComposites)
			applyComposite(entity, uid, entry, createMissing);
	}

	void EntityDiff::UnapplyFrom(Entity& entity, const Entity& base, EntityManager& manager, const DiffNotifications& notifications) const
	{
		const EntityHandle handle = manager.GetHandle(entity);
		if (m_parentUID != SAME_PARENT)
			moveToParent(entity, parentUidOf(base), manager);
		UnapplyFromSimple(*handle.Get(), base, false, notifications);
	}

	void EntityDiff::UnapplyFromSimple(Entity& entity, const Entity& base, bool, const DiffNotifications& notifications) const
	{
		if (m_active != NO_CHANGE)
			notifyEntity(notifications, entity, base.IsActiveSelf());
		for (const auto& [type, entry] : m_mComponents)
			revertComponent(entity, base, type, entry, notifications);
		for (std::uint8_t type = 0; type < m_vData.Size(); ++type)
			if (!m_vData[type].IsEmpty())
				revertValues(m_vData[type], entity.GetData(type), base.GetData(type));
		for (const auto& [uid, entry] : m_vComposites)
			revertComposite(entity, base, uid, entry);
	}

	void EntityDiff::UpdateSimple(Entity& entity, const Entity& base, const DiffNotifications& notifications, const EntityDiff& previous) const
	{
		if (m_active == NO_CHANGE)
		{
			if (previous.m_active != NO_CHANGE && entity.IsActiveSelf() == (previous.m_active == 1))
				notifyEntity(notifications, entity, base.IsActiveSelf());
		}
		else if (previous.m_active == NO_CHANGE || previous.m_active != m_active)
			notifyEntity(notifications, entity, m_active == 1);

		for (const auto& [type, entry] : m_mComponents)
		{
			BaseComponent* component = entity.GetComponent(type);
			if (!component)
				continue;
			const auto old = previous.m_mComponents.find(type);
			if (old == previous.m_mComponents.end())
			{
				applyComponent(entity, type, entry, false, notifications);
				continue;
			}
			const BaseComponent* baseComponent = base.GetComponent(type);
			if (entry.active == NO_CHANGE)
			{
				if (old->second.active != NO_CHANGE && entity.IsComponentActive(type) == (old->second.active == 1) && baseComponent)
					notifyComponent(notifications, entity, *component, base.IsComponentActive(type));
			}
			else if (old->second.active == NO_CHANGE || old->second.active != entry.active)
				notifyComponent(notifications, entity, *component, entry.active == 1);
			exchangeValues(entry.values, old->second.values, *component, baseComponent, true);
		}
		for (const auto& [type, entry] : previous.m_mComponents)
			if (!m_mComponents.contains(type))
				revertComponent(entity, base, type, entry, notifications);

		const std::uint8_t dataTypes = std::max(m_vData.Size(), previous.m_vData.Size());
		const DataValues none;
		for (std::uint8_t type = 0; type < dataTypes; ++type)
		{
			const DataValues& values = type < m_vData.Size() ? m_vData[type] : none;
			const DataValues& old = type < previous.m_vData.Size() ? previous.m_vData[type] : none;
			if (!values.IsEmpty() || !old.IsEmpty())
				exchangeValues(values, old, entity.GetData(type), &base.GetData(type), true);
		}

		CompositeData* composites = compositesOf(entity);
		CompositeData* baseComposites = compositesOf(base);
		for (const auto& [uid, entry] : m_vComposites)
		{
			BaseComposite* composite = composites ? composites->GetComposite(uid) : nullptr;
			if (!composite)
				continue;
			const CompositeEntry* old = nullptr;
			for (const auto& [previousUid, previousEntry] : previous.m_vComposites)
				if (previousUid == uid)
					old = &previousEntry;
			if (!old)
			{
				applyComposite(entity, uid, entry, false);
				continue;
			}
			const BaseComposite* baseComposite = baseComposites ? baseComposites->GetComposite(uid) : nullptr;
			if (entry.enabled == NO_CHANGE)
			{
				if (old->enabled != NO_CHANGE && composite->IsSelfEnabled() == (old->enabled == 1) && baseComposite)
					composite->SetEnabled(baseComposite->IsSelfEnabled());
			}
			else if (old->enabled == NO_CHANGE || old->enabled != entry.enabled)
				composite->SetEnabled(entry.enabled == 1);
			exchangeValues(entry.values, old->values, *composite, baseComposite, !entry.values.IsEmpty());
		}
		for (const auto& [uid, entry] : previous.m_vComposites)
		{
			bool done = false;
			for (const auto& [newUid, newEntry] : m_vComposites)
				done = done || newUid == uid;
			if (!done)
				revertComposite(entity, base, uid, entry);
		}
	}

	bool EntityDiff::IsDifferent() const noexcept
	{
		if (m_active != NO_CHANGE || m_parentUID != SAME_PARENT || !m_mComponents.empty() || !m_vComposites.IsEmpty())
			return true;
		for (const DataValues& values : m_vData)
			if (!values.IsEmpty())
				return true;
		return false;
	}
}
