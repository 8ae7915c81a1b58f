#pragma once
// How one entity differs from a base entity: its own active switch, its
// parent, the attribute values of its components, data records and
// composites, and the active state of its components and composites. A diff
// is applied, taken back off (where the entity still shows its values) or
// exchanged for another diff; it never removes anything.

#include "engine/Core/Variable.h"
#include "engine/Entity/Data/ComponentDeclaration.h"
#include "engine/Entity/Data/CompositeDeclaration.h"
#include "engine/Entity/Data/DataDeclaration.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}
namespace vl::game
{
	class GameContext;
}
namespace vl::yaml
{
	class MapNode;
}

namespace vl::ecs
{
	struct BaseComponent;
	class CompositeRegistry;
	class Entity;
	class EntityManager;

	// How a diff changes activity: through these, so that an entity manager
	// can queue the changes and send its messages. A null function is skipped.
	struct DiffNotifications
	{
		void* object = nullptr;
		void (*entityActiveChanged)(void* object, Entity& entity, bool active) = nullptr;
		void (*componentActiveChanged)(void* object, Entity& entity, BaseComponent& component, bool active) = nullptr;
	};

	DiffNotifications makeEntityManagerNotifications(EntityManager& manager);

	class EntityDiff
	{
	public:
		// 0 off, 1 on, 255 no change.
		using BoolDiff = std::uint8_t;
		static constexpr BoolDiff NO_CHANGE = 255;
		static constexpr int SAME_PARENT = 0x7FFFFFFE;
		static constexpr int NO_PARENT = 0x7FFFFFFF;

		template <class Entry>
		using Values = sys::Vector<std::pair<const Entry*, core::Variable>, std::uint8_t>;
		using ComponentValues = Values<ComponentDeclaration::Entry>;
		using DataValues = Values<DataDeclaration::Entry>;
		using CompositeValues = Values<CompositeDeclaration::Entry>;

		struct ComponentEntry
		{
			BoolDiff active = NO_CHANGE;
			ComponentValues values;
		};
		struct CompositeEntry
		{
			std::u16string type;
			BoolDiff enabled = NO_CHANGE;
			CompositeValues values;
		};
		using ComponentMap = std::unordered_map<std::uint8_t, ComponentEntry>;
		using CompositeEntries = sys::Vector<std::pair<std::uint32_t, CompositeEntry>, std::uint8_t>;

		EntityDiff() = default;

		static void SetRegistry(const CompositeRegistry* registry) noexcept { s_pRegistry = registry; }
		static const CompositeRegistry* GetRegistry() noexcept { return s_pRegistry; }

		static sys::Pointer<EntityDiff> CreateDiff(const Entity& entity, const Entity& base);
		void CreateFrom(const Entity& entity, const Entity& base);
		static sys::Pointer<EntityDiff> CreateDiffNonDefault(const Entity& entity);
		void CreateNonDefault(const Entity& entity);
		// Null for exactly one diff (its caller uses that diff itself).
		static sys::Pointer<EntityDiff> CreateCombined(sys::ArrayView<const std::reference_wrapper<const EntityDiff>, std::uint8_t> diffs);

		void ApplyTo(Entity& entity, EntityManager& manager, const DiffNotifications& notifications) const;
		void ApplyToSimple(Entity& entity, bool createMissing, const DiffNotifications& notifications) const;
		void UnapplyFrom(Entity& entity, const Entity& base, EntityManager& manager, const DiffNotifications& notifications) const;
		void UnapplyFromSimple(Entity& entity, const Entity& base, bool, const DiffNotifications& notifications) const;
		void UpdateSimple(Entity& entity, const Entity& base, const DiffNotifications& notifications, const EntityDiff& previous) const;

		bool IsDifferent() const noexcept;
		BoolDiff GetActive() const noexcept { return m_active; }
		void SetActive(BoolDiff active) noexcept { m_active = active; }
		int GetParentUID() const noexcept { return m_parentUID; }
		void SetParentUID(int uid) noexcept { m_parentUID = uid; }
		const ComponentMap& GetComponentEntries() const noexcept { return m_mComponents; }
		ComponentEntry& GetComponentEntry(std::uint8_t type) { return m_mComponents[type]; }
		sys::ArrayView<const std::pair<std::uint32_t, CompositeEntry>, std::uint8_t> GetCompositeEntries() const noexcept
		{
			return m_vComposites;
		}
		CompositeEntry& AddCompositeEntry(std::uint32_t uid, std::u16string type);
		sys::ArrayView<const DataValues, std::uint8_t> GetDataEntries() const noexcept { return m_vData; }
		// Grows the slots to reach the type.
		DataValues& GetDataEntry(std::uint8_t type);

		// Stored forms. The text loader skips, with an error under "ENTITY",
		// entries naming what is not registered; the binary loader cannot
		// step over values of unknown types and throws FileException.
		void Save(yaml::MapNode& node) const;
		static sys::Pointer<EntityDiff> Load(const yaml::MapNode& node, const Entity* entity, const game::GameContext& context);
		void SaveBinary(file::OutFileStream& stream) const;
		static sys::Pointer<EntityDiff> LoadBinary(file::InFileStream& stream, const Entity* entity);

	private:
		void Clear();
		void SizeDataSlots();

		static inline const CompositeRegistry* s_pRegistry = nullptr;

		BoolDiff m_active = NO_CHANGE;
		int m_parentUID = SAME_PARENT;
		ComponentMap m_mComponents;
		sys::Vector<DataValues, std::uint8_t> m_vData;
		CompositeEntries m_vComposites;
	};
}
