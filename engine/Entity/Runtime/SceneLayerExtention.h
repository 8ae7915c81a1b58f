#pragma once
// The entity part of a scene layer ("Entities"): for some entities of the
// scene's saved world, how the entity differs while the layer is active,
// with a flag that makes the entity ignore the differences of layers before
// this one. The entity scene system combines the active layers' entries.
//
// Text form, under the layer's "Extentions" → "Entities":
//
//     Entities:
//         - UID: 3            ascending UID
//           ...               the difference's own keys
//           IgnoreUpper: 0

#include "engine/Entity/Runtime/EntityHandle.h"
#include "engine/Game/SceneLayerExtention.h"
#include "sdk/System/Pointer.h"

#include <unordered_map>

namespace vl::game
{
	class Scene;
}

namespace vl::ecs
{
	class Entity;
	class EntityDiff;
	class EntityManager;
	class EntityState;
	class SceneExtention;

	class SceneLayerExtention final : public game::SceneLayerExtention<SceneLayerExtention>
	{
	public:
		struct EntityEntry
		{
			EntityEntry(sys::Pointer<EntityDiff> diff, bool ignore) noexcept;
			EntityEntry(EntityEntry&&) noexcept;
			EntityEntry& operator=(EntityEntry&&) noexcept;
			~EntityEntry();

			sys::Pointer<EntityDiff> difference;
			bool ignoreUpper = false;
		};
		using Entities = std::unordered_map<int, EntityEntry>;

		SceneLayerExtention() noexcept;
		~SceneLayerExtention() override;

		// "Entities", without attributes.
		static Declaration GenerateDeclaration();

		void OnLoad(const yaml::MapNode& map) override;
		void OnLoadBinary(file::InFileStream& stream) override;
		void OnUnload() override { m_mEntities.clear(); }
		void OnSave(yaml::MapNode& map) const override;
		void OnSaveBinary(file::OutFileStream& stream) const override;

		const Entities& GetEntities() const noexcept { return m_mEntities; }
		// The saved world of the layer's scene.
		const EntityState& GetDefaultEntities() const;

		bool HasEntity(const Entity& entity) const noexcept;
		bool HasEntity(EntityHandle handle) const noexcept;
		const EntityEntry* TryGetEntity(EntityHandle handle) const noexcept;
		// The entry's difference, made empty when the UID has none.
		EntityDiff& AddEntity(EntityHandle handle);
		// Only when the UID has no entry; otherwise the difference stays with the caller.
		void AddEntity(EntityHandle handle, sys::Pointer<EntityDiff>&& difference, bool ignoreUpper);
		// Throws std::out_of_range for a UID without entry.
		void SetEntityIgnoreUpper(EntityHandle handle, bool ignoreUpper);
		void CreateDiff(const EntityState& state);
		// Takes the difference back from the running entity, then drops the entry.
		void RemoveEntity(EntityHandle handle, EntityManager& manager);
		void TryRemoveEntity(EntityHandle handle);

	private:
		const Entity* GetSavedEntity(int uid) const;

		Entities m_mEntities;
	};

	namespace impl
	{
		// The scene's entity extension; null when the scene has none (the
		// entity extension type is not registered).
		SceneExtention* findSceneExtention(const game::Scene& scene) noexcept;
		// Its saved world, or an empty one.
		const EntityState& getSavedWorld(const game::Scene& scene) noexcept;
	}
}
