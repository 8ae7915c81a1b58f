#include "engine/Entity/Runtime/SceneLayerExtention.h"

#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityDiff.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Game/Scene.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace vl::ecs
{
	SceneLayerExtention::EntityEntry::EntityEntry(sys::Pointer<EntityDiff> diff, bool ignore) noexcept
		: difference(std::move(diff)), ignoreUpper(ignore)
	{
	}
	SceneLayerExtention::EntityEntry::EntityEntry(EntityEntry&&) noexcept = default;
	SceneLayerExtention::EntityEntry& SceneLayerExtention::EntityEntry::operator=(EntityEntry&&) noexcept = default;
	SceneLayerExtention::EntityEntry::~EntityEntry() = default;

	SceneLayerExtention::SceneLayerExtention() noexcept = default;

	SceneLayerExtention::~SceneLayerExtention() = default;

	SceneLayerExtention::Declaration SceneLayerExtention::GenerateDeclaration()
	{
		return Declaration(u"Entities", {});
	}

	const EntityState& SceneLayerExtention::GetDefaultEntities() const
	{
		return impl::getSavedWorld(GetScene());
	}

	const Entity* SceneLayerExtention::GetSavedEntity(int uid) const
	{
		return GetDefaultEntities().GetEntityByUID(uid);
	}

	// ---- text form ----

	void SceneLayerExtention::OnLoad(const yaml::MapNode& map)
	{
		const yaml::ListNode* entities = map.GetNode(u"Entities").As<yaml::ListNode>();
		if (!entities)
			throw file::FileException("The entity differences of a scene layer (\"Entities\") are no list.");
		const yaml::ListNode& list = *entities;
		if (list.Size() == 0)
			return;
		m_mEntities.reserve(m_mEntities.size() + list.Size());
		const EntityState& saved = GetDefaultEntities();
		for (const sys::Pointer<yaml::BaseNode>& item : list)
		{
			const yaml::MapNode* element = item->As<yaml::MapNode>();
			if (!element)
				continue;
			const yaml::ValueNode* uidValue = element->GetValueNode(u"UID");
			const int uid = impl::readWorldInt(uidValue ? uidValue->GetValue() : sys::WStringView());
			sys::Pointer<EntityDiff> difference = EntityDiff::Load(*element, saved.GetEntityByUID(uid), impl::getEmptyGameContext());
			const yaml::ValueNode* ignoreValue = element->GetValueNode(u"IgnoreUpper");
			const bool ignoreUpper = ignoreValue && impl::readWorldBool(ignoreValue->GetValue());
			// A repeated UID keeps the first entry.
			m_mEntities.try_emplace(uid, std::move(difference), ignoreUpper);
		}
	}

	void SceneLayerExtention::OnSave(yaml::MapNode& map) const
	{
		yaml::ListNode& list = map.AddList(u"Entities");
		list.Reserve(static_cast<std::uint32_t>(m_mEntities.size()));
		std::vector<const Entities::value_type*> sorted;
		sorted.reserve(m_mEntities.size());
		for (const Entities::value_type& entry : m_mEntities)
			sorted.push_back(&entry);
		std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
		for (const Entities::value_type* entry : sorted)
		{
			yaml::MapNode& element = list.AddMap();
			element.AddValue(u"UID", entry->first);
			entry->second.difference->Save(element);
			element.AddValue(u"IgnoreUpper", entry->second.ignoreUpper);
		}
	}

	// ---- binary form ----

	void SceneLayerExtention::OnLoadBinary(file::InFileStream& stream)
	{
		// Every entry holds at least its UID.
		const auto count = static_cast<std::uint32_t>(stream.CheckCount(stream.ReadUInt(), sizeof(std::int32_t)));
		m_mEntities.reserve(m_mEntities.size() + count);
		const EntityState& saved = GetDefaultEntities();
		for (std::uint32_t i = 0; i < count; ++i)
		{
			const int uid = stream.ReadInt();
			sys::Pointer<EntityDiff> difference = EntityDiff::LoadBinary(stream, saved.GetEntityByUID(uid));
			const bool ignoreUpper = stream.ReadBool();
			m_mEntities.try_emplace(uid, std::move(difference), ignoreUpper);
		}
	}

	void SceneLayerExtention::OnSaveBinary(file::OutFileStream& stream) const
	{
		stream.WriteUInt(static_cast<std::uint32_t>(m_mEntities.size()));
		for (const auto& [uid, entry] : m_mEntities)
		{
			stream.WriteInt(uid);
			entry.difference->SaveBinary(stream);
			stream.WriteBool(entry.ignoreUpper);
		}
	}

	// ---- entries ----

	bool SceneLayerExtention::HasEntity(const Entity& entity) const noexcept
	{
		return m_mEntities.contains(entity.GetUID());
	}

	bool SceneLayerExtention::HasEntity(EntityHandle handle) const noexcept
	{
		return m_mEntities.contains(handle.GetUID());
	}

	const SceneLayerExtention::EntityEntry* SceneLayerExtention::TryGetEntity(EntityHandle handle) const noexcept
	{
		const auto found = m_mEntities.find(handle.GetUID());
		return found == m_mEntities.end() ? nullptr : &found->second;
	}

	EntityDiff& SceneLayerExtention::AddEntity(EntityHandle handle)
	{
		auto found = m_mEntities.find(handle.GetUID());
		if (found == m_mEntities.end())
			found = m_mEntities.try_emplace(handle.GetUID(), sys::makePointer<EntityDiff>(), false).first;
		return *found->second.difference;
	}

	void SceneLayerExtention::AddEntity(EntityHandle handle, sys::Pointer<EntityDiff>&& difference, bool ignoreUpper)
	{
		if (!m_mEntities.contains(handle.GetUID()))
			m_mEntities.try_emplace(handle.GetUID(), std::move(difference), ignoreUpper);
	}

	void SceneLayerExtention::SetEntityIgnoreUpper(EntityHandle handle, bool ignoreUpper)
	{
		m_mEntities.at(handle.GetUID()).ignoreUpper = ignoreUpper;
	}

	void SceneLayerExtention::CreateDiff(const EntityState& state)
	{
		if (m_mEntities.empty())
			return;
		for (auto& [uid, entry] : m_mEntities)
		{
			const Entity* entity = state.GetEntityByUID(uid);
			const Entity* saved = GetSavedEntity(uid);
			if (entity && saved)
				entry.difference->CreateFrom(*entity, *saved);
		}
	}

	void SceneLayerExtention::RemoveEntity(EntityHandle handle, EntityManager& manager)
	{
		const auto found = m_mEntities.find(handle.GetUID());
		if (found == m_mEntities.end())
			throw std::out_of_range("The layer has no entry for the entity.");
		Entity* entity = handle.Get();
		const Entity* saved = GetSavedEntity(handle.GetUID());
		if (entity && saved)
			found->second.difference->UnapplyFrom(*entity, *saved, manager, makeEntityManagerNotifications(manager));
		m_mEntities.erase(found);
	}

	void SceneLayerExtention::TryRemoveEntity(EntityHandle handle)
	{
		m_mEntities.erase(handle.GetUID());
	}

	namespace impl
	{
		SceneExtention* findSceneExtention(const game::Scene& scene) noexcept
		{
			// Compared by declaration: asking the extension type for its index
			// would take one where the type was never registered.
			for (const sys::Pointer<game::BaseSceneExtention>& extention : scene.GetExtentions())
				if (&extention->GetDeclaration() == &SceneExtention::GetStaticDeclaration())
					return static_cast<SceneExtention*>(extention.Get());
			return nullptr;
		}

		const EntityState& getSavedWorld(const game::Scene& scene) noexcept
		{
			// With the registered pools, as a loaded scene world has them.
			static const EntityState empty = []
			{
				EntityState state;
				state.SetComponentPoolGroup();
				return state;
			}();
			const SceneExtention* extention = findSceneExtention(scene);
			return extention ? extention->GetEntities() : empty;
		}
	}
}
