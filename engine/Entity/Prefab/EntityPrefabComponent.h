#pragma once
// The entity component of a prefab: its template entity and its composite
// entities (the further entities every instance gets, each under a parent
// inside the prefab and possibly an instance of a prefab of its own). The
// IO owns the entity state in which the entities of all its prefabs live.
#include "engine/Entity/Data/PrefabComponent.h"
// PrefabComponentIO<EntityPrefabComponent> needs the prefab complete.
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/EntityHandle.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

namespace vl::ecs
{
	class Entity;
	class Prefab;

	class EntityPrefabComponent final : public PrefabComponent<EntityPrefabComponent>
	{
	public:
		using CompositePair = std::pair<EntityHandle, EntityHandle>;
		using Composites = sys::Vector<CompositePair, std::uint32_t>;
		using NameText = sys::Vector<char16_t, std::uint32_t>;
		using Names = sys::Vector<NameText, std::uint32_t>;
		static constexpr unsigned int NO_COMPOSITE = 0xFFFFFFFFu;

		explicit EntityPrefabComponent(EntityHandle entity) noexcept : m_entity(entity) {}
		EntityPrefabComponent(const EntityPrefabComponent& other);
		EntityPrefabComponent& operator=(const EntityPrefabComponent& other);

		Entity* GetEntity() const { return m_entity.Get(); }
		EntityHandle GetEntityHandle() const noexcept { return m_entity; }
		const Composites& GetComposites() const noexcept { return m_vComposites; }
		const Names& GetNames() const noexcept { return m_vNames; }
		// Position of the first pair holding the composite; NO_COMPOSITE
		// when none does.
		unsigned int GetCompositeID(EntityHandle composite) const noexcept;
		// Composite entity by name.
		std::unordered_map<std::u16string, EntityHandle> GetParents() const;

		// Keeps a copy of the name (zero-terminated) and returns a view of it.
		sys::WStringView AquireNextName(sys::WStringView name);
		// Appends a composite; its parent must be the template entity or an
		// earlier composite.
		void AddComposite(EntityHandle composite, EntityHandle parent) { m_vComposites.EmplaceBack(composite, parent); }
		// Moves the composite right behind its new parent.
		void MoveComposite(EntityHandle composite, EntityHandle parent);

		void OnCreate(const PrefabEntityCreateParams& params) const override;
		void OnCreateDirect(Entity& entity, PrefabEntityCreateDirectParams& params) const override;
		// A new instance starts as a copy of the template entity.
		void InitEntity(Entity& entity) override;
		unsigned int CountComposites() const override;
		unsigned int CountSpawnedEntities() const override;
		// The prefab's script class gets (and loses) a getter per composite entity.
		void OnPostLoad(Prefab& prefab) override;
		void OnUnload(Prefab& prefab) override;

	private:
		EntityHandle m_entity;
		Composites m_vComposites;
		Names m_vNames;
	};

	namespace impl
	{
		unsigned int getCompositePosition(const EntityPrefabComponent::Composites& composites, EntityHandle composite) noexcept;
		// Throw VLRuntimeError naming the prefab and the composite entity when
		// a prefab comes back on its own nesting path.
		unsigned int countComposites(const EntityPrefabComponent::Composites& composites, unsigned int start);
		unsigned int countSpawnedEntities(const EntityPrefabComponent::Composites& composites, unsigned int start);
		// The entity component of the prefab, null when it has none.
		const EntityPrefabComponent* getEntityPrefabComponent(const Prefab* prefab) noexcept;
		// The prefab's template entity, null without one.
		const Entity* getEntityFromPrefab(const Prefab* prefab);

		// The binary section of the composites a prefab adds to those it
		// inherits: a count, then per composite its name, prefab, the
		// position of its parent in the whole list (-1: the template entity)
		// and its body against its prefab's template entity.
		void saveAddedComposites(file::OutFileStream& stream,
			sys::ArrayView<const EntityPrefabComponent::CompositePair, std::uint32_t> added,
			const EntityPrefabComponent::Composites& whole);
	}

	class EntityPrefabComponentIO final : public PrefabComponentIO<EntityPrefabComponent>
	{
	public:
		EntityPrefabComponentIO() noexcept = default;
		EntityPrefabComponentIO(const EntityPrefabComponentIO& other) : PrefabComponentIO(other), m_state(other.m_state) {}
		EntityPrefabComponentIO(EntityPrefabComponentIO&& other) noexcept : PrefabComponentIO(other), m_state(std::move(other.m_state)) {}
		EntityPrefabComponentIO& operator=(const EntityPrefabComponentIO& other);
		EntityPrefabComponentIO& operator=(EntityPrefabComponentIO&& other) noexcept;
		~EntityPrefabComponentIO() override = default;

		EntityState& GetState() noexcept { return m_state; }
		const EntityState& GetState() const noexcept { return m_state; }

		// Makes a composite entity in the state (a copy of the prefab's
		// template, or an empty entity) named `name`, under `parent`.
		Entity& AddComposite(EntityPrefabComponent& component, sys::WStringView name, Prefab* prefab, EntityHandle parent);
		// Reads the section saveAddedComposites writes and appends its
		// composites. A parent position that is neither -1 nor that of a
		// composite already in the list throws file::FileException.
		void LoadAddedComposites(EntityPrefabComponent& component, file::InFileStream& stream);


	private:
		sys::Pointer<EntityPrefabComponent> OnCreateDefault(const Prefab& prefab) const override;
		void OnSaveYAML(yaml::MapNode&, const EntityPrefabComponent&, const Prefab*) const override {}
		void OnSaveBinary(file::OutFileStream&, const EntityPrefabComponent&, const Prefab*) const override {}

		// Mutable: a default component's template entity goes into it.
		mutable EntityState m_state;
	};
}
