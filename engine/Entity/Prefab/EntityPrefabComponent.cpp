#include "engine/Entity/Prefab/EntityPrefabComponent.h"

#include "engine/Entity/Data/CompositeGetter.h"

#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Prefab/WorldBinary.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <deque>

namespace vl::ecs
{
	void EntityPrefabComponent::OnPostLoad(Prefab& prefab) { registerCompositeEvents(prefab); }

	void EntityPrefabComponent::OnUnload(Prefab& prefab) { unregisterCompositeEvents(prefab); }

	namespace
	{
		ParentData& prefabParentOf(Entity& entity)
		{
			return entity.GetPool().GetData<ParentData>(entity);
		}

		// Walks the prefabs nested through composite entities and throws when
		// one comes back on its own path: counting or creating such a prefab
		// would never end.
		void checkPrefabNesting(const Prefab& prefab, sys::Vector<const Prefab*, std::uint32_t>& path)
		{
			const EntityPrefabComponent* component = impl::getEntityPrefabComponent(&prefab);
			if (!component)
				return;
			path.PushBack(&prefab);
			for (const auto& [composite, parent] : component->GetComposites())
			{
				const Entity* entity = composite.Get();
				const Prefab* nested = entity ? entity->GetPrefab() : nullptr;
				if (!nested)
					continue;
				for (const Prefab* onPath : path)
					if (onPath == nested)
						throw VLRuntimeError(sys::format("Prefab '{}' contains itself through its composite entity '{}'.", nested->GetName(),
							entity->GetName()));
				checkPrefabNesting(*nested, path);
			}
			path.PopBack();
		}

		void checkCompositesNesting(const EntityPrefabComponent::Composites& composites)
		{
			sys::Vector<const Prefab*, std::uint32_t> path;
			for (const auto& [composite, parent] : composites)
			{
				const Entity* entity = composite.Get();
				const Prefab* nested = entity ? entity->GetPrefab() : nullptr;
				if (nested)
					checkPrefabNesting(*nested, path);
			}
		}

		// Depth of OnCreate/OnCreateDirect calls: only the outermost checks
		// the nesting, before any entity is made.
		thread_local unsigned int s_prefabCreateDepth = 0;

		struct PrefabCreateDepth
		{
			PrefabCreateDepth() noexcept { ++s_prefabCreateDepth; }
			~PrefabCreateDepth() { --s_prefabCreateDepth; }
			PrefabCreateDepth(const PrefabCreateDepth&) = delete;
			PrefabCreateDepth& operator=(const PrefabCreateDepth&) = delete;
		};

		unsigned int countCompositesUnchecked(const EntityPrefabComponent::Composites& composites, unsigned int start)
		{
			unsigned int count = start;
			for (const auto& [composite, parent] : composites)
			{
				const Entity* entity = composite.Get();
				const EntityPrefabComponent* nested = impl::getEntityPrefabComponent(entity ? entity->GetPrefab() : nullptr);
				count += 1 + (nested ? countCompositesUnchecked(nested->GetComposites(), 0) : 0);
			}
			return count;
		}

		unsigned int countSpawnedUnchecked(const EntityPrefabComponent::Composites& composites, unsigned int start)
		{
			unsigned int count = start;
			for (const auto& [composite, parent] : composites)
			{
				const Entity* entity = composite.Get();
				const EntityPrefabComponent* nested = impl::getEntityPrefabComponent(entity ? entity->GetPrefab() : nullptr);
				count += nested ? countSpawnedUnchecked(nested->GetComposites(), 1) : 1;
			}
			return count;
		}
	}

	namespace impl
	{
		unsigned int getCompositePosition(const EntityPrefabComponent::Composites& composites, EntityHandle composite) noexcept
		{
			for (std::uint32_t i = 0; i < composites.Size(); ++i)
				if (composites[i].first.GetUID() == composite.GetUID() && composites[i].first.Get() == composite.Get())
					return i;
			return EntityPrefabComponent::NO_COMPOSITE;
		}

		unsigned int countComposites(const EntityPrefabComponent::Composites& composites, unsigned int start)
		{
			checkCompositesNesting(composites);
			return countCompositesUnchecked(composites, start);
		}

		unsigned int countSpawnedEntities(const EntityPrefabComponent::Composites& composites, unsigned int start)
		{
			checkCompositesNesting(composites);
			return countSpawnedUnchecked(composites, start);
		}

		const EntityPrefabComponent* getEntityPrefabComponent(const Prefab* prefab) noexcept
		{
			const BasePrefabComponent* component = prefab ? prefab->TryGetComponent(EntityPrefabComponent::GetStaticType()) : nullptr;
			return static_cast<const EntityPrefabComponent*>(component);
		}

		const Entity* getEntityFromPrefab(const Prefab* prefab)
		{
			const EntityPrefabComponent* component = getEntityPrefabComponent(prefab);
			return component ? component->GetEntity() : nullptr;
		}
	}

	namespace impl
	{
		void saveAddedComposites(file::OutFileStream& stream,
			sys::ArrayView<const EntityPrefabComponent::CompositePair, std::uint32_t> added,
			const EntityPrefabComponent::Composites& whole)
		{
			stream.WriteUInt(added.Size());
			for (const auto& [composite, parent] : added)
			{
				const Entity* entity = composite.Get();
				if (!entity)
					throw VLRuntimeError(sys::format("Cannot write composite entity {}: it no longer exists.", composite.GetUID()));
				stream.WriteWideStringView(entity->GetName());
				writePrefabBinary(stream, entity->GetPrefab());
				stream.WriteInt(static_cast<std::int32_t>(getCompositePosition(whole, parent)));
				saveEntityBinary(*entity, stream, getEntityFromPrefab(entity->GetPrefab()));
			}
		}
	}

	EntityPrefabComponent::EntityPrefabComponent(const EntityPrefabComponent& other) : m_entity(other.m_entity)
	{
		m_vComposites.Reserve(other.m_vComposites.Capacity());
		for (const CompositePair& pair : other.m_vComposites)
			m_vComposites.PushBack(pair);
		m_vNames.Reserve(other.m_vNames.Capacity());
		for (const NameText& name : other.m_vNames)
		{
			NameText& copy = m_vNames.EmplaceBack();
			copy.Reserve(name.Capacity());
			for (char16_t unit : name)
				copy.PushBack(unit);
		}
	}

	EntityPrefabComponent& EntityPrefabComponent::operator=(const EntityPrefabComponent& other)
	{
		m_entity = other.m_entity;
		m_vComposites = other.m_vComposites;
		m_vNames = other.m_vNames;
		return *this;
	}

	unsigned int EntityPrefabComponent::GetCompositeID(EntityHandle composite) const noexcept
	{
		return impl::getCompositePosition(m_vComposites, composite);
	}

	std::unordered_map<std::u16string, EntityHandle> EntityPrefabComponent::GetParents() const
	{
		std::unordered_map<std::u16string, EntityHandle> parents;
		for (const auto& [composite, parent] : m_vComposites)
			if (const Entity* entity = composite.Get())
				parents.try_emplace(entity->GetName().ToString(), composite);
		return parents;
	}

	sys::WStringView EntityPrefabComponent::AquireNextName(sys::WStringView name)
	{
		NameText& text = m_vNames.EmplaceBack();
		text.Reserve(static_cast<std::uint32_t>(name.Size() + 1));
		for (char16_t unit : name)
			text.PushBack(unit);
		text.PushBack(0);
		return sys::WStringView(text.Data(), name.Size());
	}

	void EntityPrefabComponent::MoveComposite(EntityHandle composite, EntityHandle parent)
	{
		const unsigned int from = GetCompositeID(composite);
		if (from == NO_COMPOSITE)
			return;
		const CompositePair moved(composite, parent);
		m_vComposites.Erase(from);
		const unsigned int parentPosition = GetCompositeID(parent);
		const std::uint32_t to = parentPosition == NO_COMPOSITE ? 0 : parentPosition + 1;
		m_vComposites.Insert(to, moved);
	}

	void EntityPrefabComponent::InitEntity(Entity& entity)
	{
		const Entity* templateEntity = m_entity.Get();
		if (templateEntity && templateEntity != &entity)
			entity.Assign(*templateEntity);
	}

	unsigned int EntityPrefabComponent::CountComposites() const
	{
		return impl::countComposites(m_vComposites, 0);
	}

	unsigned int EntityPrefabComponent::CountSpawnedEntities() const
	{
		// The template entity and every composite entity, nested ones included.
		return impl::countSpawnedEntities(m_vComposites, 1);
	}

	void EntityPrefabComponent::OnCreate(const PrefabEntityCreateParams& params) const
	{
		if (s_prefabCreateDepth == 0)
			checkCompositesNesting(m_vComposites);
		const PrefabCreateDepth depth;
		Entity& root = *params.root;
		const EntityHandle rootHandle = prefabParentOf(root).GetSelfHandle();
		// Prototype UID -> (created entity, its path). Paths live in a deque:
		// the records handed down keep views of them.
		std::unordered_map<int, std::pair<EntityHandle, std::size_t>> created;
		std::deque<std::u16string> paths;
		paths.emplace_back(params.rootName.ToString());
		created.emplace(m_entity.GetUID(), std::make_pair(rootHandle, std::size_t(0)));
		for (const auto& [composite, parent] : m_vComposites)
		{
			const Entity* prototype = composite.Get();
			const auto parentEntry = created.find(parent.GetUID());
			if (!prototype || parentEntry == created.end())
				continue;
			paths.push_back(paths[parentEntry->second.second] + u"::" + prototype->GetName().ToString());
			const std::size_t pathIndex = paths.size() - 1;
			Entity* owner = rootHandle.Get();
			Entity* parentEntity = parentEntry->second.first.Get();
			if (!owner || !parentEntity)
				continue;
			// Creating moves records: the root is found again each time.
			PrefabEntityCreateParams current = params;
			current.root = owner;
			const PrefabEntityCreateParams nested = current.CreateComposite(*prototype, prefabParentOf(*owner), *parentEntity, paths[pathIndex]);
			const EntityHandle createdHandle = prefabParentOf(*nested.root).GetSelfHandle();
			created.emplace(composite.GetUID(), std::make_pair(createdHandle, pathIndex));
			if (const Prefab* prefab = prototype->GetPrefab())
				prefab->OnCreate(nested);
		}
	}

	void EntityPrefabComponent::OnCreateDirect(Entity& entity, PrefabEntityCreateDirectParams& params) const
	{
		if (s_prefabCreateDepth == 0)
			checkCompositesNesting(m_vComposites);
		const PrefabCreateDepth depth;
		EntityState& state = *params.state;
		const EntityHandle rootHandle = state.GetHandle(entity);
		std::unordered_map<int, EntityHandle> created;
		created.emplace(m_entity.GetUID(), rootHandle);
		for (const auto& [composite, parent] : m_vComposites)
		{
			const Entity* prototype = composite.Get();
			const auto parentEntry = created.find(parent.GetUID());
			if (!prototype || parentEntry == created.end())
				continue;
			Entity& inserted = params.CreateComposite(*prototype);
			const EntityHandle handle = state.GetHandle(inserted);
			prefabParentOf(inserted).SetSelf(handle);
			if (Entity* parentEntity = parentEntry->second.Get())
				prefabParentOf(*parentEntity).AddChild(handle);
			if (Entity* owner = rootHandle.Get())
				prefabParentOf(*owner).AddComposite(handle);
			created.emplace(composite.GetUID(), handle);
			if (const Prefab* prefab = prototype->GetPrefab())
				if (Entity* nested = handle.Get())
					prefab->OnCreateDirect(*nested, params);
		}
	}

	EntityPrefabComponentIO& EntityPrefabComponentIO::operator=(const EntityPrefabComponentIO& other)
	{
		PrefabComponentIO::operator=(other);
		m_state = other.m_state;
		return *this;
	}

	EntityPrefabComponentIO& EntityPrefabComponentIO::operator=(EntityPrefabComponentIO&& other) noexcept
	{
		PrefabComponentIO::operator=(other);
		m_state = std::move(other.m_state);
		return *this;
	}

	Entity& EntityPrefabComponentIO::AddComposite(EntityPrefabComponent& component, sys::WStringView name, Prefab* prefab,
		EntityHandle parent)
	{
		const sys::WStringView stored = component.AquireNextName(name);
		// Room first: the source may live in this state and must not move
		// while it is copied.
		m_state.ReserveAdd(1);
		const Entity* source = impl::getEntityFromPrefab(prefab);
		const int uid = m_state.CreateNextUID();
		Entity& entity = source ? m_state.InsertEntityDirect(*source, uid) : m_state.AppendEntityDirect(stored, uid);
		entity.SetNameStore(stored);
		if (prefab)
			entity.SetPrefab(prefab);
		const EntityHandle handle = m_state.GetHandle(entity);
		prefabParentOf(entity).SetSelf(handle);
		component.AddComposite(handle, parent);
		return *handle.Get();
	}

	void EntityPrefabComponentIO::LoadAddedComposites(EntityPrefabComponent& component, file::InFileStream& stream)
	{
		const std::uint32_t count = stream.ReadUInt();
		// Each entry holds at least its name's length and its parent position.
		if (count > (stream.GetSize() - stream.GetPosition()) / (2 * sizeof(std::uint32_t)))
			throw file::FileException(sys::format("Prefab data states {} added composites, more than it can hold.", count));
		m_state.ReserveAdd(count);
		for (std::uint32_t i = 0; i < count; ++i)
		{
			const std::u16string name = stream.ReadWideString();
			Prefab* prefab = impl::readPrefabBinary(stream);
			const std::int32_t parentIndex = stream.ReadInt();
			const std::uint32_t known = component.GetComposites().Size();
			if (parentIndex != -1 && (parentIndex < 0 || static_cast<std::uint32_t>(parentIndex) >= known))
				throw file::FileException(sys::format(
					"Added composite '{}' names parent position {}, which is neither -1 nor one of the {} composites before it.", name,
					parentIndex, known));
			const EntityHandle parent = parentIndex == -1 ? component.GetEntityHandle() : component.GetComposites()[parentIndex].first;
			const EntityHandle created = m_state.GetHandle(AddComposite(component, name, prefab, parent));
			impl::loadEntityBinary(*created.Get(), stream);
		}
	}

	sys::Pointer<EntityPrefabComponent> EntityPrefabComponentIO::OnCreateDefault(const Prefab& prefab) const
	{
		// The pools follow the types registered when the first prefab comes.
		if (m_state.GetEntities().Size() == 0)
			m_state.SetComponentPoolGroup();
		Entity& entity = m_state.AppendEntityDirect(prefab.GetName(), m_state.CreateNextUID());
		const EntityHandle handle = m_state.GetHandle(entity);
		prefabParentOf(entity).SetSelf(handle);
		return sys::makePointer<EntityPrefabComponent>(handle);
	}
}
