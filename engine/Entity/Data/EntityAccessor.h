#pragma once
// The key of an entity reference is "SCENE_UID::ENTITY_UID" (the UID in
// decimal); a key without "::" names an entity of the running game's active
// scene. Scene entities are found through the references their scene keeps
// once its file has been read, temporary ones (negative UIDs) in the running
// scene that spawned them. An entity shows as its entity text ("Door (3)")
// while it can be found, else as its key.
//
// The object registry keeps the first accessor for the rest of the process,
// while engines, and with them the game package's scene storage, come and go:
// the entity package hands every new storage to the kept accessor and takes
// it back when the package goes; without a storage only keys without a
// scene part are resolved.

#include "engine/Core/ObjectAccessor.h"

#include <string>

namespace vl::game
{
	class Scene;
	class SceneStorage;
}

namespace vl::ecs
{
	class EntityReference;
	class SceneExtention;

	class EntityAccessor final : public core::ObjectAccessor<std::u16string, EntityReference, EntityAccessor>
	{
	public:
		// Null: no storage yet.
		explicit EntityAccessor(game::SceneStorage* storage) noexcept : m_pStorage(storage) {}

		void SetStorage(game::SceneStorage* storage) noexcept { m_pStorage = storage; }
		game::SceneStorage* GetStorage() const noexcept { return m_pStorage; }

	protected:
		std::u16string OnGetKey(const EntityReference& reference) const override;
		// A key that names no stored scene, or a running game without the
		// scene, gives null silently; a missing entity is reported through
		// the context's reporter, else logged under "ENTITY".
		EntityReference* OnGetObject(sys::WStringView key, const core::VariableParseContext& context) const override;
		std::u16string OnDisplayStringFromObject(const EntityReference& reference) const override;

	private:
		game::SceneStorage* m_pStorage;
	};

	namespace impl
	{
		// The scene's entity part; null before the scene was pre-loaded, or
		// when the game registered none.
		SceneExtention* findEntityExtention(const game::Scene& scene) noexcept;
		// The accessor the object registry keeps for entity references, if any.
		EntityAccessor* getRegisteredEntityAccessor() noexcept;
	}
}
