#pragma once
// The process-wide table of prefab component types (each type's reader and
// writer at the position of its id, and its name), the building of a new
// entity from a prefab, and whether an entity belongs in a built game when
// its prefab is excluded from the build.

#include "engine/Entity/Data/PrefabComponent.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace vl::ecs
{
	class Entity;
	class EntityState;
	class ParentData;

	enum class BuildExclusionState : std::uint8_t
	{
		Included = 0,
		Error = 1,
		Excluded = 2,
	};

	using EntityNameMap = std::unordered_map<std::u16string, int, sys::TextHash<char16_t>, std::equal_to<>>;

	// What a prefab's components get to create the entities they spawn.
	struct PrefabEntityCreateParams
	{
		// (source entity, the parent data that records composite entities, parent entity, UID) -> the inserted entity
		using Insert = sys::FunctionRef<Entity&(const Entity&, ParentData&, Entity&, int)>;
		using NameCallback = sys::FunctionRef<void(const Entity&, sys::WStringView)>;

		Entity* root;
		sys::WStringView rootName;
		const EntityNameMap* names;
		sys::FunctionRef<int()> createUID;
		Insert insert;
		NameCallback nameCallback;

		// The UID the names give the path; otherwise a new one, reported to
		// the name callback when the names are not empty.
		int GetCompositeUID(sys::WStringView path) const;
		// Creates the composite entity as a copy of the prototype under the
		// parent and returns the record for its own prefab's creation (its
		// name is the path, which must outlive the record).
		PrefabEntityCreateParams CreateComposite(const Entity& prototype, ParentData& owner, Entity& parent, sys::WStringView path) const;
	};

	// Creation with UIDs reserved in advance (built worlds): each composite
	// entity takes the next UID of the view.
	struct PrefabEntityCreateDirectParams
	{
		EntityState* state;
		sys::ArrayView<const int, std::uint32_t> uids;

		// Throws file::FileException when the reserved UIDs have run out.
		Entity& CreateComposite(const Entity& prototype);
	};

	class PrefabRegistry
	{
	public:
		using IOs = sys::Vector<sys::Pointer<BasePrefabComponentIO>, std::uint8_t>;
		using NameMap = std::unordered_map<sys::WStringView, std::uint8_t, sys::TextHash<char16_t>, std::equal_to<>>;

		// No test: the id must be registered.
		static BasePrefabComponentIO& GetIO(std::uint8_t type) noexcept { return *m_vComponentIO[type]; }
		// An unregistered name raises std::out_of_range.
		static BasePrefabComponentIO& GetIO(sys::WStringView name) { return *m_vComponentIO[m_mNames.at(name)]; }
		static const NameMap& GetIONames() noexcept { return m_mNames; }
		static sys::ArrayView<const sys::Pointer<BasePrefabComponentIO>, std::uint8_t> GetIOs() noexcept { return m_vComponentIO; }
		static sys::WStringView GetName(std::uint8_t type) noexcept;
		static std::uint8_t GetNumComponents() noexcept { return m_vComponentIO.Size(); }

		// The name must live as long as the process. Refuses, registering
		// nothing, a type whose id is not the next position (registered
		// twice, or its id taken early): every reader looked up by id would
		// be another type's.
		template <class T, class IO, class... Args>
		static IO& RegisterComponentIO(sys::WStringView name, Args&&... args)
		{
			const std::uint8_t type = T::GetStaticType();
			CheckNextType(name, type);
			m_mNames.emplace(name, type);
			IO& io = static_cast<IO&>(*m_vComponentIO.EmplaceBack(sys::makePointer<IO>(std::forward<Args>(args)...)));
			return io;
		}

	private:
		static void CheckNextType(sys::WStringView name, std::uint8_t type);

		static IOs m_vComponentIO;
		static NameMap m_mNames;
	};

	namespace impl
	{
		// The prefab's count, 1 without a prefab.
		unsigned int countSpawnedEntities(const Prefab* prefab);

		using MakeRoot = sys::FunctionRef<Entity&()>;
		using InsertChild = sys::FunctionRef<Entity&(const Entity&, int, sys::FunctionRef<void(Entity&)>)>;

		Entity& createEntityWithPrefab(EntityState& state, Prefab* prefab, MakeRoot makeRoot, InsertChild insert,
			PrefabEntityCreateParams::NameCallback nameCallback, const EntityNameMap& names, bool);
	}

	BuildExclusionState checkEntityExclusion(const Entity& entity);
	BuildExclusionState checkEntityExclusionRecursive(const Entity& entity);
}
