#pragma once
// The entity part of a scene: the saved world (the entities exactly as the
// scene file describes them), the scene's table of shared entity references,
// the copies of the entity names the records view, and the prefab sub-types
// that references get as soon as the scene's asset block has pre-loaded.
#include "engine/Entity/Prefab/ReferenceStore.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Game/SceneExtention.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace vl::asset2
{
	class IO;
}

namespace vl::ecs
{
	class CompositeReference;
	class Entity;
	class EntityReference;
	class Prefab;

	class SceneExtention final : public game::SceneExtention<SceneExtention>
	{
	public:
		SceneExtention();
		// Takes the engine's asset IO, whose block pre-loads apply the sub-types.
		explicit SceneExtention(const core::BaseContext& context);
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
		// its reference, and the prefabs named wait for their sub-types.
		void OnPreLoad(const yaml::MapNode& map) override;
		void OnPreLoadBinary(file::InFileStream& stream) override;
		void OnBeginLoad() override;
		void OnLoad(const yaml::MapNode& map) override;
		void OnLoadBinary(file::InFileStream& stream) override;
		void OnPostLoad() override {}
		void OnUnload() override;
		void OnSave(yaml::MapNode& map) const override;
		// The UIDs and prefabs of the entities the build keeps; throws
		// VLBuildError for an instance of an excluded prefab that keeps
		// its instances.
		void OnPreSaveBinary(file::OutFileStream& stream) const override;
		void OnSaveBinary(file::OutFileStream& stream) const override;

	private:
		void AddName(Entity& entity);
		void ApplySubtypes();
		void StoreApplySubtype(EntityReference& reference, const yaml::MapNode& map);
		void StoreApplySubtype(EntityReference& reference, Prefab* prefab);
		void StoreComposites(const yaml::MapNode& map);
		void OnAssetBlockPreLoaded(sys::WStringView block);

		asset2::IO* m_pAssetIO = nullptr;
		bool m_connected = false;
		std::unordered_map<EntityReference*, sys::SharedPtr<Prefab>> m_mApplySubtypes;
		bool m_subtypesApplied = false;
		EntityState m_entities;
		mutable ReferenceStore m_references;
		sys::Vector<std::unique_ptr<char16_t[]>, std::uint32_t> m_vNames;
	};
}
