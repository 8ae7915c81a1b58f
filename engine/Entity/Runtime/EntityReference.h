#pragma once
// The shared, counted object that stands for one scene entity across scripts,
// save states and composites. It holds the live record while the entity is in
// the running world and loses it when the entity leaves.

#include "engine/Entity/Data/Reference.h"
#include "engine/Entity/Runtime/EntityHandle.h"
#include "sdk/System/SharedPtr.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace vl::game
{
	class Scene;
	class SceneContext;
	class SceneRuntime;
}

namespace vl::ecs
{
	class Entity;

	class EntityReference : public OwnedReference<Entity>
	{
	public:
		using IsRefCountedObject = std::true_type;
		static constexpr std::uint16_t NO_SUBTYPE = 0xFFFF;

		EntityReference() noexcept = default;
		EntityReference(int uid, const game::Scene* scene) noexcept : m_uid(uid), m_pScene(scene) {}
		EntityReference(const EntityReference&) = delete;
		EntityReference& operator=(const EntityReference&) = delete;

		// The creator takes the first count; the last Release deletes it.
		void AddRef() noexcept { ++m_refCount; }
		void Release() noexcept;
		std::uint32_t NumRefs() const noexcept { return m_refCount; }

		bool operator==(const EntityReference& other) const noexcept { return m_uid == other.m_uid && m_pScene == other.m_pScene; }

		int GetUID() const noexcept { return m_uid; }
		const game::Scene* GetScene() const noexcept { return m_pScene; }
		bool IsTemporary() const noexcept { return m_uid < 0; }
		bool BelongsToScene(const game::Scene& scene) const noexcept { return m_pScene == &scene; }
		// The reference has a scene and the runtime runs it.
		bool BelongsToScene(const game::SceneRuntime& runtime) const noexcept;

		// The record in the runtime's world, looked up by UID (the held
		// record is not consulted); null for a reference of another scene.
		Entity* GetEntity(const game::SceneRuntime& runtime) const;
		// An empty handle for a reference of another scene.
		EntityHandle GetHandle(const game::SceneRuntime& runtime) const;

		// The reference the context's running scene keeps for the UID; the
		// context must have a running scene, and the UID a reference.
		static EntityReference& GetReference(int uid, const game::SceneContext& context);
		static EntityReference& GetReference(const Entity& entity, const game::SceneContext& context);
		// Null for a null entity.
		static EntityReference* GetReference(const Entity* entity, const game::SceneContext& context);

		// The stored sub-type; without one, that of the prefab of the entity
		// the scene's entity extension holds under the UID (0xFFFF for a
		// temporary UID, without scene, entity or prefab).
		std::uint16_t GetSubType() const;
		std::uint16_t GetDynamicSubType() const { return GetSubType(); }
		void StoreSubType(std::uint16_t subType, bool) noexcept { m_subType = subType; }

		// "{scene UID text}::{uid}".
		std::u16string ToKey() const;

		// Registers the reference as an object type: shares and releases
		// null-safely, valid while it holds its entity, sub-type as stored.
		static void RegisterObjectType();

	private:
		template <class>
		friend struct sys::RefCounter;

		std::uint32_t m_refCount = 0;
		int m_uid = 0x7FFFFFFF;
		std::uint16_t m_subType = NO_SUBTYPE;
		const game::Scene* m_pScene = nullptr;
	};

	namespace impl
	{
		std::u16string makeSceneEntityKey(const game::Scene* scene, int uid);
	}
}
