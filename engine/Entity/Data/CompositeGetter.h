#pragma once
// The generated getters of a prefab's composite entities: for every
// composite entity of a prefab (Door, Lamp, ...) the prefab's script class
// gets a function "Get{name}Composite" that returns the matching composite
// entity of the instance its script runs on, found by the entity's position
// in the prefab's composite list ("GetEntityComposite").

#include "engine/Entity/Runtime/EntityHandle.h"
#include "engine/Event/Model/RegistryEntry.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class RuntimeInstance;
	class RuntimeInstanceObject;
}

namespace vl::ecs
{
	class Entity;
	class EntityPrefabComponent;
	class EntityReference;
	class Prefab;

	class CompositeGetterEntry final : public event::RegistryEntry
	{
	public:
		CompositeGetterEntry(const EntityPrefabComponent& component, EntityHandle composite, const Prefab& prefab);

		const event::RuntimeInstance* GetRuntimeInstance() const noexcept { return m_pRuntime; }
		// The composite entity's position in the prefab's composite list.
		std::uint32_t GetCompositeIndex() const noexcept;

	private:
		bool CanAdd(const event::UnitContext& unit) const override;
		void CheckIsValidAt(event::ValidityContext& context) const override;
		event::Declaration GenerateDeclaration() const override;
		void OnRuntimeDataCreated() override;
		void OnCompile(event::CompilationContext& context) const override;

		const EntityPrefabComponent* m_pComponent;
		EntityHandle m_composite;
		const Prefab* m_pPrefab;
		const event::RuntimeInstance* m_pRuntime = nullptr;
	};

	std::u16string makeCompositeGetterName(const Entity& entity);
	void registerCompositeEvents(const Prefab& prefab);
	void registerNewCompositeEvent(const Prefab& prefab, EntityHandle composite);
	void unregisterCompositeEvent(const Prefab& prefab, const Entity& entity);
	void unregisterCompositeEvents(const Prefab& prefab);
	void refreshCompositeEvents(const Prefab& prefab);

	namespace impl
	{
		// What "GetEntityComposite" returns: the reference of the composite
		// entity at the index of the object's owner; null when the owner has
		// no composite there (an index past its list) or it is gone.
		EntityReference* getEntityComposite(const event::RuntimeInstanceObject& object, std::uint32_t index);
	}
}
