#pragma once
// The per-entity record that places an entity in its scene's hierarchy: its
// own handle, its parent and its children in order; for prefab instances the
// instance root and the root's ordered composite entities; and the two
// inherited states it pushes down the tree, activity (on the entity record)
// and visibility (here).

#include "engine/Entity/Data/Data.h"
#include "engine/Entity/Data/DataDeclaration.h"
#include "engine/Entity/Runtime/EntityHandle.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace vl::game
{
	class SceneContext;
}

namespace vl::ecs
{
	class Entity;
	class EntityReference;
	class EntityState;
	class Prefab;
	class World;

	class ParentData final : public Data<ParentData>
	{
	public:
		static constexpr std::uint32_t NO_COMPOSITE = 0xFFFFFFFF;
		static constexpr std::uint32_t NO_INDEX = 0xFFFFFFFF;

		// Called with each entity whose IsActive changes; may be empty.
		using Report = sys::FunctionRef<void(Entity&)>;
		using HandleView = sys::ArrayView<const EntityHandle, std::uint32_t>;

		// Holds no pointer into itself: data pools move their records as bytes.
		using IsTriviallyRelocatable = std::true_type;

		ParentData() = default;
		ParentData(const ParentData&) = default;
		ParentData& operator=(const ParentData&) = default;
		ParentData(ParentData&&) noexcept = default;
		ParentData& operator=(ParentData&&) noexcept = default;

		static DataDeclaration GenerateDeclaration();
		static const DataDeclaration::Entries& GetBaseEntries();
		// Binds the hierarchy's script functions and the "Visible" variable
		// in the script registry under the path.
		static void OnRegister(sys::WStringView path);

		// Script attach: the child becomes the parent's last child, with the
		// detach message (when it had a parent) before the attach message.
		// An attach that would make an entity its own ancestor is refused
		// with a script error, before any message.
		static void AttachEntity_Ev(World& world, Entity& parent, Entity& child, bool keepWorld);
		// Script detach: the detach message, then the entity leaves its
		// parent; nothing for a root.
		static void DetachEntity_Ev(World& world, Entity& entity);

		// Makes the child the last child of this record's entity. Refuses,
		// changing nothing, a child that is this entity or one of its
		// ancestors (the tree would become a cycle), and a child handle that
		// does not resolve; returns whether the child was attached.
		bool AddChild(EntityHandle child, Report report = {});
		void RemoveFromParent(Report report = {});
		void RemoveFromParentLazy(sys::FunctionRef<EntityHandle()> handleSupplier, sys::FunctionRef<bool(Entity&)> parentFilter,
			Report report = {});
		// The handle must be a child and the index within the remaining count.
		void SetChildToIndex(EntityHandle child, std::uint32_t index);
		void ReserveChildren(std::uint32_t count) { m_vChildren.Reserve(count); }
		void SetParent(EntityHandle parent) noexcept { m_parent = parent; }
		void SetSelf(EntityHandle self) noexcept { m_self = self; }

		void AddComposite(EntityHandle composite);
		void AddCompositeAt(EntityHandle composite, std::uint32_t index);
		void UpdateCompositeAtIndex(std::uint32_t index, EntityHandle composite);
		EntityHandle GetComposite(std::uint32_t index) const noexcept { return m_vComposites[index]; }
		EntityHandle GetCompositeHandle(std::uint32_t index) const noexcept { return m_vComposites[index]; }
		EntityHandle TryGetComposite(std::uint32_t index) const noexcept
		{
			return index < m_vComposites.Size() ? m_vComposites[index] : EntityHandle();
		}
		HandleView GetComposites() const noexcept { return m_vComposites; }
		bool HasComposites() const noexcept { return !m_vComposites.IsEmpty(); }
		bool IsComposite() const noexcept { return m_compositeIndex != NO_COMPOSITE; }
		std::uint32_t GetCompositeIndex() const noexcept { return m_compositeIndex; }
		std::optional<std::pair<EntityHandle, std::uint32_t>> GetCompositeIdentity() const;
		Entity* GetCompositeRoot() const;
		EntityHandle GetCompositeRootHandle() const noexcept { return IsComposite() ? m_compositeRoot : m_self; }
		Entity* GetCompositeParentRoot() const;
		EntityHandle GetCompositeParentRootHandle() const noexcept { return IsComposite() ? m_parent : m_self; }

		// Sets the entity's own active flag and pushes a change down.
		static void UpdateEntityActive(Entity& entity, bool active, Report report = {});
		void SetSelfVisible(bool visible);
		bool GetSelfVisible() const noexcept { return m_isSelfVisible; }
		bool IsVisible() const noexcept { return m_isSelfVisible && m_isParentVisible; }

		Entity* GetParent() const { return m_parent.Get(); }
		EntityHandle GetParentHandle() const noexcept { return m_parent; }
		int GetParentUID() const noexcept { return m_parent.GetUID(); }
		bool HasParent() const { return m_parent.Get() != nullptr; }
		EntityHandle GetSelfHandle() const noexcept { return m_self; }
		HandleView GetChildren() const noexcept { return m_vChildren; }
		Entity* GetChild(std::uint32_t index) const { return m_vChildren[index].Get(); }
		int GetNumChildren_Ev() const noexcept { return static_cast<int>(m_vChildren.Size()); }
		std::uint32_t GetChildIndex() const;
		Entity* GetFirstChildWithPrefab(const Prefab& prefab) const;
		// Null prefabs are refused with a script error.
		Entity* GetFirstChildWithPrefab(const Prefab* prefab) const;
		bool BelongsTo(const Entity& entity) const;
		// The entity is an ancestor of this record's entity (by UID).
		bool IsAnyChildOf(const Entity& entity) const;

		// Depth first, an entity before its children, children in list order.
		sys::Generator<EntityHandle> GetAllChildren() const;
		// The script forms: the scene's references of the entities.
		sys::Generator<EntityReference*> GetAllChildren_Ev(const game::SceneContext& context) const;
		sys::SizedGenerator<EntityReference*, std::uint32_t> GetChildren_Ev(const game::SceneContext& context) const;
		sys::Generator<EntityReference*> GetChildrenWithPrefab_Ev(const game::SceneContext& context, const Prefab* prefab) const;
		sys::Generator<std::pair<EntityHandle, EntityHandle>> GetAllChildrenWithParent() const;
		sys::Generator<EntityHandle> GetAllComposites() const;
		sys::Generator<std::pair<EntityHandle, EntityHandle>> GetAllCompositeWithParent() const;

		// Re-points every handle of the record at the state, by UID.
		void RefreshHandles(const EntityState& state);

		// The record of the entity (every entity has one).
		static ParentData& Get(Entity& entity);

	private:
		static void UpdateParentActive(Entity& entity, ParentData& record, bool parentActive, Report report);
		void UpdateParentVisibility(bool visible);
		void UpdateChildVisibility();
		Entity* GetEntityParentRoot() const;

		EntityHandle m_self;
		EntityHandle m_parent;
		EntityHandle m_compositeRoot;
		sys::Vector<EntityHandle, std::uint32_t> m_vComposites;
		sys::Vector<EntityHandle, std::uint32_t> m_vChildren;
		bool m_isSelfVisible = true;
		bool m_isParentVisible = true;
		std::uint32_t m_compositeIndex = NO_COMPOSITE;
	};

	namespace impl
	{
		// Links a new composite entity of a prefab instance into the tree and
		// into its root's list.
		void attachCompositeEntity(Entity& composite, ParentData& rootRecord, Entity& parent, const EntityState& state);
	}
}
