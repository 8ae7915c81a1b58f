#include "engine/Entity/Prefab/ReferenceStore.h"

#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

namespace vl::ecs
{
	ReferenceStore::Entry::~Entry()
	{
		while (!composites.IsEmpty())
			composites.PopBack();
		reference = nullptr;
	}

	const sys::SharedPtr<EntityReference>& ReferenceStore::GetOrCreate(int uid, const game::Scene* scene)
	{
		const auto found = m_mEntries.find(uid);
		if (found != m_mEntries.end())
			return found->second.reference;
		return m_mEntries.emplace(uid, Entry(sys::SharedPtr<EntityReference>(new EntityReference(uid, scene)))).first->second.reference;
	}

	EntityReference& ReferenceStore::AddEntity(Entity& entity, const game::Scene* scene)
	{
		EntityReference& reference = *GetOrCreate(entity.GetUID(), scene);
		if (const Prefab* prefab = entity.GetPrefab())
			reference.StoreSubType(prefab->GetSubType(), false);
		entity.StoreReference(reference);
		if (entity.IsTemporary())
			reference.SetOwnedObject(&entity);
		return reference;
	}

	CompositeReference& ReferenceStore::AddComposite(int entityUid, std::uint32_t compositeUid)
	{
		Entry& entry = m_mEntries.at(entityUid);
		if (entry.composites.Size() >= Entry::MAX_COMPOSITES)
			throw VLRuntimeError(sys::format("Entity {} already has {} composite references; composite {} gets none.", entityUid,
				Entry::MAX_COMPOSITES, compositeUid));
		sys::SharedPtr<CompositeReference> reference(new CompositeReference(compositeUid, *entry.reference));
		return *entry.composites.EmplaceBack(compositeUid, std::move(reference)).second;
	}

	CompositeReference* ReferenceStore::GetCompositeReference(std::uint32_t compositeUid, int entityUid)
	{
		Entry* entry = Find(entityUid);
		if (!entry)
			return nullptr;
		for (const auto& [uid, reference] : entry->composites)
			if (uid == compositeUid)
				return reference.Get();
		if (entry->composites.Size() >= Entry::MAX_COMPOSITES)
			return nullptr;
		sys::SharedPtr<CompositeReference> reference(new CompositeReference(compositeUid, *entry->reference));
		return entry->composites.EmplaceBack(compositeUid, std::move(reference)).second.Get();
	}

	EntityReference* ReferenceStore::TryGetReference(int uid) const noexcept
	{
		const Entry* entry = Find(uid);
		return entry ? entry->reference.Get() : nullptr;
	}

	const ReferenceStore::Entry* ReferenceStore::Find(int uid) const noexcept
	{
		const auto found = m_mEntries.find(uid);
		return found == m_mEntries.end() ? nullptr : &found->second;
	}

	ReferenceStore::Entry* ReferenceStore::Find(int uid) noexcept
	{
		const auto found = m_mEntries.find(uid);
		return found == m_mEntries.end() ? nullptr : &found->second;
	}

	bool ReferenceStore::Remove(const Entity& entity)
	{
		return m_mEntries.erase(entity.GetUID()) != 0;
	}
}
