#pragma once
// The script of an entity made from a prefab: one EventData record per
// entity (the script object in its integration unit, whether the script
// started, whether it ticks) and the data system that creates and ends the
// object with the entity, fires the entity triggers at the entity messages,
// ticks the scripts in the update passes and registers each object with the
// game's script state serializer.

#include "engine/Entity/Data/Data.h"
#include "engine/Entity/Data/DataDeclaration.h"
#include "engine/Entity/Data/DataSystem.h"
#include "engine/Event/Binding/IntegrationUnit.h"

#include <cstdint>
#include <string>

namespace vl::game
{
	class SceneContext;
}

namespace vl::ecs
{
	class Entity;
	class MessageRegistrationContext;
}

namespace vl::event
{
	class EventSceneSystem;
	class Instance;
	class SceneExtension;
	class Variable;

	class EventDataDeclaration;

	class EventData final : public ecs::Data<EventData>
	{
	public:
		EventData() = default;
		EventData(const EventData&) = default;
		EventData(EventData&&) noexcept = default;
		EventData& operator=(const EventData&) = default;
		EventData& operator=(EventData&&) noexcept = default;

		bool CanTick() const noexcept { return m_canTick; }
		void SetCanTick(bool canTick) noexcept { m_canTick = canTick; }
		bool WasStarted() const noexcept { return m_started; }
		void MarkStarted() noexcept { m_started = true; }
		void MarkEnded() noexcept { m_started = false; }
		bool IsInitialized() const noexcept { return m_unit.IsInitialized(); }
		const Instance& GetInstance() const noexcept { return m_unit.GetInstance(); }

		core::ConstVariableView GetVariable(const Variable& variable) const { return m_unit.GetVariable(variable); }
		void SetVariable(const Variable& variable, core::ConstVariableView value) { m_unit.SetVariable(variable, value); }
		void AddVariable(const Variable& variable) { m_unit.AddVariable(variable); }

		IntegrationUnit& GetUnit() noexcept { return m_unit; }
		const IntegrationUnit& GetUnit() const noexcept { return m_unit; }

		// "CanTick" (Bool).
		static const ecs::DataDeclaration::Entries& GetBaseEntries();
		static EventDataDeclaration GenerateDeclaration();
		// The entity's record (its pool holds one for every entity).
		static EventData& Get(ecs::Entity& entity);
		// Binds "CanTick" as a variable of entities ("GetEntityCanTick", "SetEntityCanTick") under the path.
		static void OnRegister(sys::WStringView path);

	private:
		// The flags before the unit: the tick passes read them with the
		// unit's object and class pointers, which lead the unit. The unit
		// keeps its table and names out of line, so a record is 32 bytes and
		// a pass over many entities walks a short array.
		bool m_started = false;
		bool m_canTick = true;
		IntegrationUnit m_unit;
	};

	// "Event": an entity whose prefab is loaded has its prefab class's
	// variables as attributes (after "CanTick"); others have "CanTick" only.
	class EventDataDeclaration final : public ecs::DataDeclaration
	{
	public:
		EventDataDeclaration();
		EntryView ResolveEntries(EntryView defaults, const ecs::Entity& entity) const override;
	};

	class EventDataSystem final : public ecs::DataSystem<EventData, EventDataSystem>
	{
	public:
		// Takes the scene's script extension and script system (each null in
		// scenes made without it) and the scene's block name.
		explicit EventDataSystem(const game::SceneContext& context);

		void OnRegisterMessages(ecs::MessageRegistrationContext& context);
		// The three passes over the active entities: PreUpdate resumes the
		// suspended frames of every entity that can tick, Update fires
		// "EventTickTrigger", PostUpdate "EventPostUpdateTrigger".
		void PreUpdate(EntityView entities, float dt) override;
		void Update(EntityView entities, float dt) override;
		void PostUpdate(EntityView entities, float dt) override;

	private:
		static EventData& dataOf(const ecs::Entity& entity);
		template <class Trigger>
		static void RunTickTrigger(EntityView entities, float dt);
		const char* ChooseConstructor(const ecs::Entity& entity, const EventData& data, std::uint8_t constructorIndex) const;

		void OnPreCreate(const ecs::Entity& entity, unsigned char constructorIndex);
		void OnCreate(const ecs::Entity& entity);
		void OnPostCreate(const ecs::Entity& entity);
		void OnEnable(const ecs::Entity& entity);
		void OnDisable(const ecs::Entity& entity);
		void OnRequestRemove(const ecs::Entity& entity, bool);
		void OnBeginRemove(const ecs::Entity& entity, bool);
		void OnRemove(const ecs::Entity& entity, bool);
		void OnPostRemove(const ecs::Entity& entity);

		const SceneExtension* m_pSceneExtension = nullptr;
		EventSceneSystem* m_pSceneSystem = nullptr;
		std::u16string m_blockName;
	};
}
