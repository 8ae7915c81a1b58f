#include "engine/Entity/Runtime/ParentData.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/Variable.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "engine/Entity/Runtime/EntityState.h"

namespace vl::ecs
{
	namespace
	{
		// Re-points a handle at the state when it names an entity at all.
		void repoint(EntityHandle& handle, const EntityState& state)
		{
			if (handle.IsValidHandle())
				handle = state.GetEntityHandle(handle.GetUID());
		}
	}

	const DataDeclaration::Entries& ParentData::GetBaseEntries()
	{
		static const DataDeclaration::Entries entries = []
		{
			using Inner = core::AttributeValueFunctions<core::impl::AttributeAccessorFunctions<ParentData, bool>>;
			DataDeclaration::Entries table;
			table.EmplaceBack(u"Visible",
				DataDeclaration::Entry::AttributeTypeParam{core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(true)),
					sys::makePointer<core::AttributePolymorphicFunctions<BaseData, Inner>>(
						Inner(&ParentData::GetSelfVisible, &ParentData::SetSelfVisible))});
			return table;
		}();
		return entries;
	}

	DataDeclaration ParentData::GenerateDeclaration()
	{
		return DataDeclaration(u"Parent", GetBaseEntries());
	}

	ParentData& ParentData::Get(Entity& entity)
	{
		return entity.GetPool().GetData<ParentData>(entity);
	}

	bool ParentData::AddChild(EntityHandle child, Report report)
	{
		Entity* childEntity = child.Get();
		if (!childEntity)
			return false;
		Entity* self = m_self.Get();
		if (childEntity == self || IsAnyChildOf(*childEntity))
			return false;
		ParentData& childRecord = Get(*childEntity);
		// Reported with the caller's function: a child leaving an inactive
		// parent may become active here.
		childRecord.RemoveFromParent(report);
		UpdateParentActive(*childEntity, childRecord, self ? self->IsActive() : true, report);
		childRecord.m_parent = m_self;
		childRecord.UpdateParentVisibility(IsVisible());
		m_vChildren.PushBack(child);
		return true;
	}

	void ParentData::RemoveFromParent(Report report)
	{
		RemoveFromParentLazy([this] { return m_self; }, nullptr, report);
	}

	void ParentData::RemoveFromParentLazy(sys::FunctionRef<EntityHandle()> handleSupplier,
		sys::FunctionRef<bool(Entity&)> parentFilter, Report report)
	{
		Entity* parent = m_parent.Get();
		if (!parent)
			return;
		if (parentFilter && !parentFilter(*parent))
			return;
		ParentData& parentRecord = Get(*parent);
		const EntityHandle removed = handleSupplier();
		const EntityHandle* found = parentRecord.m_vChildren.Find(removed);
		if (!found)
			return;
		parentRecord.m_vChildren.Erase(found);
		if (Entity* removedEntity = removed.Get())
			UpdateParentActive(*removedEntity, Get(*removedEntity), true, report);
		m_parent.Invalidate();
		// A detached entity counts as having a visible parent, as it counts
		// as having an active one.
		UpdateParentVisibility(true);
	}

	void ParentData::SetChildToIndex(EntityHandle child, std::uint32_t index)
	{
		const EntityHandle* found = m_vChildren.Find(child);
		if (!found)
			return;
		m_vChildren.Erase(found);
		m_vChildren.Insert(index, child);
	}

	void ParentData::AddComposite(EntityHandle composite)
	{
		ParentData& record = Get(*composite.Get());
		record.m_compositeIndex = m_vComposites.Size();
		record.m_compositeRoot = m_self;
		m_vComposites.PushBack(composite);
	}

	void ParentData::AddCompositeAt(EntityHandle composite, std::uint32_t index)
	{
		ParentData& record = Get(*composite.Get());
		record.m_compositeRoot = m_self;
		record.m_compositeIndex = index;
		for (std::uint32_t i = index; i < m_vComposites.Size(); ++i)
			if (Entity* behind = m_vComposites[i].Get())
				++Get(*behind).m_compositeIndex;
		m_vComposites.Insert(index, composite);
	}

	void ParentData::UpdateCompositeAtIndex(std::uint32_t index, EntityHandle composite)
	{
		m_vComposites[index] = composite;
		ParentData& record = Get(*composite.Get());
		record.m_compositeRoot = m_self;
		if (const EntityState* state = m_self.GetEntities())
			record.m_parent = state->GetEntityHandle(record.m_parent.GetUID());
	}

	std::optional<std::pair<EntityHandle, std::uint32_t>> ParentData::GetCompositeIdentity() const
	{
		if (!IsComposite())
			return std::nullopt;
		return std::make_pair(m_compositeRoot, m_compositeIndex);
	}

	Entity* ParentData::GetCompositeRoot() const
	{
		return IsComposite() ? m_compositeRoot.Get() : m_self.Get();
	}

	Entity* ParentData::GetCompositeParentRoot() const
	{
		return IsComposite() ? m_parent.Get() : m_self.Get();
	}

	Entity* ParentData::GetEntityParentRoot() const
	{
		return IsComposite() ? GetCompositeRoot() : m_parent.Get();
	}

	void ParentData::UpdateEntityActive(Entity& entity, bool active, Report report)
	{
		const bool before = entity.IsActive();
		entity.SetActive(active);
		if (entity.IsActive() == before)
			return;
		if (report)
			report(entity);
		const ParentData& record = Get(entity);
		for (const EntityHandle& child : record.m_vChildren)
			if (Entity* childEntity = child.Get())
				UpdateParentActive(*childEntity, Get(*childEntity), entity.IsActive(), report);
	}

	void ParentData::UpdateParentActive(Entity& entity, ParentData& record, bool parentActive, Report report)
	{
		const bool before = entity.IsActive();
		entity._SetParentActive(parentActive);
		if (entity.IsActive() == before)
			return;
		if (report)
			report(entity);
		for (const EntityHandle& child : record.m_vChildren)
			if (Entity* childEntity = child.Get())
				UpdateParentActive(*childEntity, Get(*childEntity), entity.IsActive(), report);
	}

	void ParentData::SetSelfVisible(bool visible)
	{
		if (visible == m_isSelfVisible)
			return;
		m_isSelfVisible = visible;
		if (m_isParentVisible)
			UpdateChildVisibility();
	}

	void ParentData::UpdateParentVisibility(bool visible)
	{
		if (visible == m_isParentVisible)
			return;
		const bool before = IsVisible();
		m_isParentVisible = visible;
		if (IsVisible() != before)
			UpdateChildVisibility();
	}

	void ParentData::UpdateChildVisibility()
	{
		for (const EntityHandle& child : m_vChildren)
			if (Entity* childEntity = child.Get())
				Get(*childEntity).UpdateParentVisibility(IsVisible());
	}

	std::uint32_t ParentData::GetChildIndex() const
	{
		Entity* parent = m_parent.Get();
		if (!parent)
			return NO_INDEX;
		const ParentData& parentRecord = Get(*parent);
		const auto& list = IsComposite() ? parentRecord.m_vComposites : parentRecord.m_vChildren;
		const EntityHandle* found = list.Find(m_self);
		return found ? static_cast<std::uint32_t>(found - list.Data()) : NO_INDEX;
	}

	Entity* ParentData::GetFirstChildWithPrefab(const Prefab& prefab) const
	{
		for (const EntityHandle& child : m_vChildren)
		{
			Entity* entity = child.Get();
			if (entity && entity->GetPrefab() && prefab.IsBaseOf(*entity->GetPrefab()))
				return entity;
		}
		return nullptr;
	}

	bool ParentData::BelongsTo(const Entity& entity) const
	{
		return m_self.GetUID() == entity.GetUID() && m_self.GetEntities() && &m_self.GetEntities()->GetPool() == &entity.GetPool();
	}

	bool ParentData::IsAnyChildOf(const Entity& entity) const
	{
		EntityHandle ancestor = m_parent;
		while (ancestor.IsValidHandle())
		{
			if (ancestor.GetUID() == entity.GetUID())
				return true;
			Entity* next = ancestor.Get();
			if (!next)
				return false;
			ancestor = Get(*next).m_parent;
		}
		return false;
	}

	sys::Generator<EntityHandle> ParentData::GetAllChildren() const
	{
		const std::uint32_t count = m_vChildren.Size();
		for (std::uint32_t i = 0; i < count; ++i)
		{
			const EntityHandle child = m_vChildren[i];
			co_yield child;
			if (Entity* entity = child.Get())
				for (const EntityHandle& descendant : Get(*entity).GetAllChildren())
					co_yield descendant;
		}
	}

	sys::Generator<std::pair<EntityHandle, EntityHandle>> ParentData::GetAllChildrenWithParent() const
	{
		const std::uint32_t count = m_vChildren.Size();
		for (std::uint32_t i = 0; i < count; ++i)
		{
			const EntityHandle child = m_vChildren[i];
			co_yield std::make_pair(child, m_self);
			if (Entity* entity = child.Get())
				for (const std::pair<EntityHandle, EntityHandle>& pair : Get(*entity).GetAllChildrenWithParent())
					co_yield pair;
		}
	}

	sys::Generator<EntityHandle> ParentData::GetAllComposites() const
	{
		const std::uint32_t count = m_vComposites.Size();
		for (std::uint32_t i = 0; i < count; ++i)
		{
			const EntityHandle composite = m_vComposites[i];
			co_yield composite;
			if (Entity* entity = composite.Get())
				for (const EntityHandle& nested : Get(*entity).GetAllComposites())
					co_yield nested;
		}
	}

	sys::Generator<std::pair<EntityHandle, EntityHandle>> ParentData::GetAllCompositeWithParent() const
	{
		for (const EntityHandle& composite : GetAllComposites())
		{
			Entity* entity = composite.Get();
			co_yield std::make_pair(composite, entity ? Get(*entity).m_parent : EntityHandle());
		}
	}

	void ParentData::RefreshHandles(const EntityState& state)
	{
		m_self = state.GetEntityHandle(m_self.GetUID());
		repoint(m_parent, state);
		// The instance root is re-pointed too: left alone it would resolve
		// in the state this one was copied from, which may be gone.
		repoint(m_compositeRoot, state);
		for (EntityHandle& composite : m_vComposites)
			composite = state.GetEntityHandle(composite.GetUID());
		for (EntityHandle& child : m_vChildren)
			child = state.GetEntityHandle(child.GetUID());
	}

	namespace impl
	{
		void attachCompositeEntity(Entity& composite, ParentData& rootRecord, Entity& parent, const EntityState& state)
		{
			const EntityHandle handle = state.GetHandle(composite);
			parent.GetPool().GetData<ParentData>(parent).AddChild(handle);
			composite.GetPool().GetData<ParentData>(composite).SetSelf(handle);
			rootRecord.AddComposite(handle);
		}
	}
}
