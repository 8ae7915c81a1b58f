#pragma once
// The entity text format of worlds: the scene form (every entity in full)
// and the save-state form (what a running world changed against its scene),
// with the readers and writers of one entity body that prefab files share.
#include "engine/Core/Delegate.h"
#include "engine/Entity/Runtime/EntityHandle.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace vl::yaml
{
	class BaseNode;
	class ListNode;
	class MapNode;
}

namespace vl::core
{
	class VariableParseContext;
}

namespace vl::game
{
	class GameContext;
	class Scene;
}

namespace vl::ecs
{
	class BaseComponent;
	class BaseComposite;
	class BaseData;
	class CompositeRegistry;
	class DataDeclaration;
	class Entity;
	class EntityManager;
	class EntityState;
	class Prefab;

	// Passed through every step of one entity; copied, never shared.
	struct EntityParseContext
	{
		using ErrorHandler = core::Delegate<void, const EntityParseContext&, sys::StringView>;

		Entity* entity = nullptr;
		const game::GameContext* game = nullptr;
		game::Scene* scene = nullptr;
		// Empty: errors go to the entity log.
		ErrorHandler errorHandler;
		// Empty except while a save state is read.
		sys::FunctionRef<void(Entity&)> activation;

		EntityParseContext ReplaceEntity(Entity& other) const
		{
			EntityParseContext copy = *this;
			copy.entity = &other;
			return copy;
		}
	};

	namespace impl
	{
		// Path key of a composite entry -> its node; one map per entry.
		using CompositeNodeMap = std::unordered_map<std::u16string, const yaml::MapNode*>;
		// The same map as the prefab creation's EntityNameMap.
		using CompositeUidMap = std::unordered_map<std::u16string, int, sys::TextHash<char16_t>, std::equal_to<>>;

		// The value forms of the format: an optional "-" and decimal digits up
		// to the first other character (empty: 0); a boolean is true when the
		// text is not empty and does not start with "0".
		int readWorldInt(sys::WStringView text) noexcept;
		std::uint32_t readWorldUInt(sys::WStringView text) noexcept;
		bool readWorldBool(sys::WStringView text) noexcept;

		// Reads "World" of a scene file's root map into the state. The callback
		// sees each created entity, with true for composite entities; names
		// view the document until the callback stores them elsewhere. A root
		// without "World" or its "UID" throws file::FileException before the
		// state changes.
		void loadWorld(const yaml::MapNode& root, EntityState& state, game::Scene* scene,
			sys::FunctionRef<void(Entity&, bool)> onCreated);
		// Reads a save state's "World" into the manager's world; returns the
		// entities whose effective active state changed, in report order. A
		// node without "World" or "TempUID" throws file::FileException before
		// the world changes.
		sys::Vector<Entity*, std::uint32_t> loadSaveStateWorld(const yaml::MapNode& node, EntityManager& manager,
			const game::GameContext& game, game::Scene* scene);

		// The prefab of an entry's "Prefab" (null when absent or empty); the
		// result holds no share, the asset storage keeps the prefab.
		Prefab* readWorldPrefab(const yaml::MapNode& entry, const core::VariableParseContext& parse);

		// Reserves room for what the prefab spawns and creates the entity with
		// it: `create` makes the root, `insert` (prototype, UID, done) each
		// spawned entity; composite UIDs come from `uids` by path, else new
		// ones from the state, reported to `error` when `uids` is not empty.
		Entity& createEntityInState(EntityState& state, Prefab* prefab, sys::FunctionRef<Entity&()> create,
			sys::FunctionRef<Entity&(const Entity&, int, sys::FunctionRef<void(Entity&)>)> insert,
			sys::FunctionRef<void(const Entity&, sys::WStringView)> error, const CompositeUidMap& uids, bool flag);

		void applyEntityTree(const EntityParseContext& context, const yaml::MapNode& entry, const CompositeNodeMap& nodes,
			EntityState& state, bool saveForm);
		void applyEntityTreeAt(const EntityParseContext& context, const yaml::MapNode& entry, const CompositeNodeMap& nodes,
			EntityState& state, bool saveForm, sys::WStringView path);
		void parseEntity(const EntityParseContext& context, const yaml::MapNode& body);
		// Puts each composite entry under prefix::Name (recursively), the
		// first entry of a key winning; UIDs too when `uids` is given.
		void collectCompositeEntityNodes(const yaml::MapNode& node, const std::u16string& prefix, CompositeUidMap* uids,
			CompositeNodeMap& nodes);

		// Names of temporary entities read from save states live here:
		// entities keep their name as a view, and the document goes away
		// after the read.
		sys::WStringView storeEntityName(sys::WStringView name);

		void setCompositeRegistry(CompositeRegistry* const* registry) noexcept;
		CompositeRegistry* const* getCompositeRegistry() noexcept;
		const game::GameContext& getEmptyGameContext() noexcept;

		// Called with the owner's UID and each behaviour composite created from
		// save-state text, before it is added; null otherwise.
		struct CompositeCreatedHook
		{
			void (*function)(void* user, int ownerUid, BaseComposite& composite) = nullptr;
			void* user = nullptr;
		};
		void setCompositeCreatedHook(CompositeCreatedHook hook) noexcept;

		// Writers.
		void saveWorld(yaml::MapNode& root, const EntityState& state);
		void saveSaveStateWorld(yaml::MapNode& node, const EntityState& running, const EntityState& defaults);
		void saveEntity(yaml::ListNode& entities, const Entity& entity, bool saveForm);
		void saveEntityBody(const Entity& entity, yaml::MapNode& node, const Entity* reference);
		void saveCompositeEntities(yaml::MapNode& ownerNode, EntityHandle owner,
			sys::ArrayView<const std::pair<EntityHandle, EntityHandle>, std::uint32_t> pairs,
			const std::unordered_map<std::u16string, EntityHandle>& references, bool withUID, bool saveForm);
		void saveChildren(yaml::MapNode& node, sys::ArrayView<const EntityHandle, std::uint32_t> children, bool saveForm);
		yaml::MapNode& addEntityNode(yaml::ListNode& entities, const Entity& entity);
	}
}
