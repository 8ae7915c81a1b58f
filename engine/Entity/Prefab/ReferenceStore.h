#pragma once
// The one shared entity reference of every entity UID of a scene, and the
// shared composite references of those entities. Copies share the
// reference objects (each store holds one count on each).
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <unordered_map>
#include <utility>

namespace vl::game
{
	class Scene;
}

namespace vl::ecs
{
	class Entity;

	class ReferenceStore
	{
	public:
		struct Entry
		{
			using Composites = sys::Vector<std::pair<std::uint32_t, sys::SharedPtr<CompositeReference>>, std::uint8_t>;
			static constexpr std::uint32_t MAX_COMPOSITES = 255;

			explicit Entry(sys::SharedPtr<EntityReference> entity) noexcept : reference(std::move(entity)) {}
			Entry(const Entry&) = default;
			Entry(Entry&&) noexcept = default;
			Entry& operator=(const Entry&) = default;
			Entry& operator=(Entry&&) noexcept = default;
			// Composite references go from the last to the first, then the
			// entity reference.
			~Entry();

			sys::SharedPtr<EntityReference> reference;
			Composites composites;
		};

		ReferenceStore() = default;
		ReferenceStore(const ReferenceStore&) = default;
		ReferenceStore(ReferenceStore&&) noexcept = default;
		ReferenceStore& operator=(const ReferenceStore&) = default;
		ReferenceStore& operator=(ReferenceStore&&) noexcept = default;

		// The UID's reference, made with the scene when the UID has none.
		const sys::SharedPtr<EntityReference>& GetOrCreate(int uid, const game::Scene* scene);
		// The entity's reference (made when missing), with its prefab's
		// sub-type; the entity stores it, and a temporary entity becomes its
		// cached entity.
		EntityReference& AddEntity(Entity& entity, const game::Scene* scene);
		// Appends a new composite reference without looking for one; throws
		// std::out_of_range for a UID without entry and VLRuntimeError when
		// the entity has 255 composite references.
		CompositeReference& AddComposite(int entityUid, std::uint32_t compositeUid);
		// The existing composite reference, made on first request; null for
		// a UID without entry or when the entity has 255 already.
		CompositeReference* GetCompositeReference(std::uint32_t compositeUid, int entityUid);
		EntityReference* TryGetReference(int uid) const noexcept;
		const Entry* Find(int uid) const noexcept;
		Entry* Find(int uid) noexcept;
		bool Remove(const Entity& entity);
		void Reserve(std::uint32_t count) { m_mEntries.reserve(count); }
		std::uint32_t Size() const noexcept { return static_cast<std::uint32_t>(m_mEntries.size()); }

	private:
		std::unordered_map<int, Entry> m_mEntries;
	};
}
