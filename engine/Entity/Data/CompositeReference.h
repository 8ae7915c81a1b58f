#pragma once
// The shared, script-visible handle of one composite of one entity: the
// owner entity's reference and the composite's id. It outlives the composite
// and then names nothing.

#include "engine/Entity/Data/Reference.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "sdk/System/SharedPtr.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace vl::game
{
	class SceneContext;
	class SceneRuntime;
}

namespace vl::ecs
{
	class BaseComposite;

	class CompositeReference : public OwnedReference<BaseComposite>
	{
	public:
		using IsRefCountedObject = std::true_type;

		CompositeReference() noexcept;
		CompositeReference(std::uint32_t uid, const EntityReference& entity) noexcept;
		// Without an entity reference when null.
		CompositeReference(std::uint32_t uid, const EntityReference* entity) noexcept;
		CompositeReference(const CompositeReference&) = delete;
		CompositeReference& operator=(const CompositeReference&) = delete;
		~CompositeReference();

		void AddRef() noexcept { ++m_refCount; }
		void Release() noexcept;
		std::uint32_t NumRefs() const noexcept { return m_refCount; }

		std::uint32_t GetUID() const noexcept { return m_uid; }
		const EntityReference* GetEntity() const noexcept { return m_pEntity.Get(); }
		// 2147483647 without an entity reference.
		int GetEntityUID() const noexcept;
		void StoreSubType(const BaseComposite& composite);
		// The cached sub-type; without one, that of the composite with the
		// UID on the entity the scene's entity extension holds (0xFFFF for
		// a temporary entity, without scene, entity or composite).
		std::uint16_t GetSubType() const;
		std::uint16_t GetDynamicSubType() const { return GetSubType(); }
		// The entity's composite with the id in the runtime's world; null
		// when the entity or the composite does not resolve there.
		BaseComposite* GetComposite(const game::SceneRuntime& runtime) const;

		// The shared reference of (the composite's id, its owner's UID) kept
		// by the context's entity scene system, which must have an entry.
		static CompositeReference& GetReference(const BaseComposite& composite, const game::SceneContext& context);
		// Null for a null composite.
		static CompositeReference* GetReference(const BaseComposite* composite, const game::SceneContext& context);

		// The entity's key, "|" and the composite id (unsigned).
		std::u16string ToKey() const;

		// Registers the reference as an object type: shares and releases
		// null-safely, valid while it holds its composite.
		static void RegisterObjectType();

	private:
		template <class>
		friend struct sys::RefCounter;

		std::uint32_t m_refCount = 0;
		std::uint32_t m_uid;
		std::uint16_t m_subType = 0xFFFF;
		sys::SharedPtr<EntityReference> m_pEntity;
	};
}
