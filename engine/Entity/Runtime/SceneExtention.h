#pragma once
// The entity part of a scene: the saved world (the entities exactly as the
// scene file describes them), the scene's table of shared entity references
// and the copies of the entity names the records view.
#include "engine/Entity/Prefab/ReferenceStore.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Game/SceneExtention.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <memory>

namespace vl::ecs
{
	class CompositeReference;
	class Entity;
	class EntityReference;

	class SceneExtention final : public game::SceneExtention<SceneExtention>
	{
	public:
		SceneExtention();
		explicit SceneExtention(const core::BaseContext&) : SceneExtention() {}
		~SceneExtention() override;

		static game::SceneExtentionDeclaration GenerateDeclaration();

		EntityState& GetEntities() noexcept { return m_entities; }
		const EntityState& GetEntities() const noexcept { return m_entities; }
		const Entity* GetEntity(int uid) const { return m_entities.GetEntityByUID(uid); }

		// The UID must have a reference.
		EntityReference& GetReference(int uid) const { return *m_references.TryGetReference(uid); }
		EntityReference* GetReferenceSafe(int uid) const noexcept { return m_references.TryGetReference(uid); }
		const ReferenceStore& GetReferences() const noexcept { return m_references; }
		CompositeReference* GetCompositeReference(std::uint32_t compositeUid, int entityUid) const
		{
			return m_references.GetCompositeReference(compositeUid, entityUid);
		}
		EntityReference& AddReference(Entity& entity);
		void TryRemoveReference(const Entity& entity) { m_references.Remove(entity); }

		void OnNew() override {}
		// Every entity UID of the document (composite entries included) gets
		// its reference before the world is read.
		void OnPreLoad(const yaml::MapNode& map) override;
		void OnLoad(const yaml::MapNode& map) override;
		void OnLoadBinary(file::InFileStream& stream) override;
		void OnPostLoad() override {}
		void OnUnload() override;
		void OnSave(yaml::MapNode& map) const override;
		void OnSaveBinary(file::OutFileStream& stream) const override;

	private:
		void AddName(Entity& entity);
		void StoreComposites(const yaml::MapNode& map);

		EntityState m_entities;
		mutable ReferenceStore m_references;
		sys::Vector<std::unique_ptr<char16_t[]>, std::uint32_t> m_vNames;
	};
}
