#pragma once
// The log context object that names one entity: its UID and its scene's UID,
// so that a listener of the log can find the entity a line is about.

#include "engine/System/ModuleLog.h"

#include <cstdint>

namespace vl::ecs
{
	class Entity;
	class EntityReference;

	class EntityLogContext final : public sys::LogContextObject<EntityLogContext>
	{
	public:
		static constexpr std::uint64_t NO_SCENE = ~std::uint64_t(0);

		explicit EntityLogContext(const EntityReference& reference) noexcept;
		// Through the entity's reference; an entity without one (a copied
		// record, a world no scene runs) gives its own UID and no scene.
		explicit EntityLogContext(const Entity& entity) noexcept;
		EntityLogContext(int uid, std::uint64_t sceneUid) noexcept : m_uid(uid), m_sceneUid(sceneUid) {}

		int GetUID() const noexcept { return m_uid; }
		std::uint64_t GetSceneUID() const noexcept { return m_sceneUid; }

	private:
		int m_uid;
		std::uint64_t m_sceneUid;
	};
}
