#include "engine/Entity/Runtime/PrefabRegistry.h"

#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "sdk/File/FileException.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <cstring>

namespace vl::ecs
{
	PrefabRegistry::IOs PrefabRegistry::m_vComponentIO;
	PrefabRegistry::NameMap PrefabRegistry::m_mNames;

	sys::WStringView PrefabRegistry::GetName(std::uint8_t type) noexcept
	{
		for (const auto& [name, id] : m_mNames)
			if (id == type)
				return name;
		return {};
	}

	void PrefabRegistry::CheckNextType(sys::WStringView name, std::uint8_t type)
	{
		if (type != m_vComponentIO.Size())
			throw VLRuntimeError(sys::format(
				"Cannot register prefab component type '{}': its type id {} is not the next free position {} (registered twice, or its id was taken before an earlier type registered).",
				name, type, m_vComponentIO.Size()));
	}

	namespace impl
	{
		unsigned int countSpawnedEntities(const Prefab* prefab)
		{
			return prefab ? prefab->CountSpawnedEntities() : 1;
		}

		Entity& createEntityWithPrefab(EntityState& state, Prefab* prefab, MakeRoot makeRoot, InsertChild insert,
			PrefabEntityCreateParams::NameCallback nameCallback, const EntityNameMap& names, bool)
		{
			Entity* root = &makeRoot();
			const bool temporary = isTemporary(*root);
			if (prefab)
			{
				prefab->Init(*root);
				root->SetPrefab(prefab);
			}
			root->GetPool().GetData<ParentData>(*root).SetSelf(state.GetHandle(*root));
			if (!prefab)
				return *root;

			const EntityHandle rootHandle = state.GetHandle(*root);
			auto createUID = [&state, temporary] { return temporary ? state.CreateNextTempUID() : state.CreateNextUID(); };
			// The owner and the parent are held by handle: inserting may move
			// their records and data records.
			auto insertChild = [&state, insert](const Entity& source, ParentData& owner, Entity& parent, int uid) -> Entity&
			{
				const EntityHandle ownerHandle = owner.GetSelfHandle();
				const EntityHandle parentHandle = state.GetHandle(parent);
				return insert(source, uid,
					[&state, ownerHandle, parentHandle](Entity& created)
					{
						const EntityHandle handle = state.GetHandle(created);
						if (Entity* parentEntity = parentHandle.Get())
							parentEntity->GetPool().GetData<ParentData>(*parentEntity).AddChild(handle);
						created.GetPool().GetData<ParentData>(created).SetSelf(handle);
						if (Entity* ownerEntity = ownerHandle.Get())
							ownerEntity->GetPool().GetData<ParentData>(*ownerEntity).AddComposite(handle);
					});
			};
			PrefabEntityCreateParams params{root, root->GetName(), &names, createUID, insertChild, nameCallback};
			prefab->OnCreate(params);
			// Creating the spawned entities may have moved the root's record.
			Entity* moved = rootHandle.Get();
			return moved ? *moved : *root;
		}
	}

	BuildExclusionState checkEntityExclusion(const Entity& entity)
	{
		const Prefab* prefab = entity.GetPrefab();
		if (!prefab || !prefab->ExcludeFromBuild())
			return BuildExclusionState::Included;
		return prefab->RemoveInstancesIfExcluded() ? BuildExclusionState::Excluded : BuildExclusionState::Error;
	}

	BuildExclusionState checkEntityExclusionRecursive(const Entity& entity)
	{
		const BuildExclusionState own = checkEntityExclusion(entity);
		if (own == BuildExclusionState::Error)
			return own;
		const Entity* parent = const_cast<Entity&>(entity).GetPool().GetData<ParentData>(entity).GetParent();
		if (!parent)
			return own;
		const BuildExclusionState up = checkEntityExclusionRecursive(*parent);
		return up != BuildExclusionState::Included ? up : own;
	}

	int PrefabEntityCreateParams::GetCompositeUID(sys::WStringView path) const
	{
		if (names)
		{
			const auto found = names->find(path);
			if (found != names->end())
				return found->second;
		}
		const int uid = createUID();
		if (names && !names->empty() && nameCallback)
			nameCallback(*root, sys::format(u"No uid found when loading composite '{}' with parent '{}' (UID: {}). New uid created ({}).",
									path, rootName, root->GetUID(), uid));
		return uid;
	}

	PrefabEntityCreateParams PrefabEntityCreateParams::CreateComposite(const Entity& prototype, ParentData& owner, Entity& parent,
		sys::WStringView path) const
	{
		const int uid = GetCompositeUID(path);
		Entity& created = insert(prototype, owner, parent, uid);
		return PrefabEntityCreateParams{&created, path, names, createUID, insert, nameCallback};
	}

	Entity& PrefabEntityCreateDirectParams::CreateComposite(const Entity& prototype)
	{
		if (uids.IsEmpty())
			throw file::FileException(sys::format("Cannot create composite entity '{}': the reserved UIDs have run out.", prototype.GetName()));
		// The view may point into stream data at any byte.
		int uid;
		std::memcpy(&uid, uids.Data(), sizeof(uid));
		uids = sys::ArrayView<const int, std::uint32_t>(uids.Data() + 1, uids.Size() - 1);
		return state->InsertEntityDirect(prototype, uid);
	}
}
