#pragma once
// The eleven triggers built into the engine: four static ones, which run on
// a static section (the game's or a scene's) without a script object, and
// seven entity triggers, which run on the script object of one entity. The
// game, scene and entity script systems decide when each fires and call it
// here; a script error in a run is logged with the trigger's declaration
// text and the call counts as done.

#include "engine/Core/TypeId.h"
#include "engine/Event/Integration/Trigger.h"
#include "sdk/System/ArrayView.h"

#include <cstdint>

namespace vl::game
{
	class Scene;
}

namespace vl::event
{
	class RuntimeInstanceObject;
	class StaticSectionData;
	struct ExecutionState;
	using CodeEntry = bool (*)(ExecutionState* state);

	namespace impl
	{
		using NoTriggerOutputs = sys::ArrayView<const core::TypeId, std::uint8_t>;
		// One Float output.
		NoTriggerOutputs timestepTriggerOutputs() noexcept;
	}

	class EventInitTrigger : public TriggerBase<StaticTriggerType>
	{
	public:
		using Base = TriggerBase<StaticTriggerType>;
		static constexpr char16_t Text[] = u"EventInitTrigger";
		static constexpr bool CanYield = true;
		static impl::NoTriggerOutputs OutputTypes() noexcept { return {}; }
		static std::uint8_t GetTriggerType() noexcept;
		static void Call(const StaticSectionData& section);
	};

	class EventUpdateTrigger : public TriggerBase<StaticTriggerType>
	{
	public:
		using Base = TriggerBase<StaticTriggerType>;
		static constexpr char16_t Text[] = u"EventUpdateTrigger(timestep)";
		static constexpr bool CanYield = true;
		static impl::NoTriggerOutputs OutputTypes() noexcept { return impl::timestepTriggerOutputs(); }
		static std::uint8_t GetTriggerType() noexcept;
		// dt is the graph's output; the run's own time step is 0.
		static void Call(const StaticSectionData& section, float dt);
	};

	class EventSceneChangedTrigger : public TriggerBase<StaticTriggerType>
	{
	public:
		using Base = TriggerBase<StaticTriggerType>;
		static constexpr char16_t Text[] = u"EventSceneChangedTrigger(scene, isPrimary)";
		static constexpr bool CanYield = true;
		// A reference to a Scene (no sub-index), then a Bool.
		static impl::NoTriggerOutputs OutputTypes() noexcept;
		static std::uint8_t GetTriggerType() noexcept;
		static void Call(const StaticSectionData& section, const game::Scene& scene, bool isPrimary);
	};

	class EventSaveLoadedTrigger : public TriggerBase<StaticTriggerType>
	{
	public:
		using Base = TriggerBase<StaticTriggerType>;
		static constexpr char16_t Text[] = u"EventSaveLoadedTrigger";
		static constexpr bool CanYield = true;
		static impl::NoTriggerOutputs OutputTypes() noexcept { return {}; }
		static std::uint8_t GetTriggerType() noexcept;
		static void Call(const StaticSectionData& section);
	};

	// Entity triggers report false, running nothing, when the object's class has no node for them.
	template <class Derived, bool Yields>
	class EntityTriggerWithoutOutputs : public TriggerBase<ecs::EntityReference>
	{
	public:
		using Base = TriggerBase<ecs::EntityReference>;
		static constexpr bool CanYield = Yields;
		static impl::NoTriggerOutputs OutputTypes() noexcept { return {}; }
		static std::uint8_t GetTriggerType() noexcept
		{
			static const std::uint8_t type = GenerateTriggerType();
			return type;
		}
	};

	class EventPreStartTrigger : public EntityTriggerWithoutOutputs<EventPreStartTrigger, true>
	{
	public:
		static constexpr char16_t Text[] = u"EventPreStartTrigger";
		static bool Call(RuntimeInstanceObject& object);
	};

	class EventStartTrigger : public EntityTriggerWithoutOutputs<EventStartTrigger, true>
	{
	public:
		static constexpr char16_t Text[] = u"EventStartTrigger";
		static bool Call(RuntimeInstanceObject& object);
	};

	class EventEnableTrigger : public EntityTriggerWithoutOutputs<EventEnableTrigger, true>
	{
	public:
		static constexpr char16_t Text[] = u"EventEnableTrigger";
		static bool Call(RuntimeInstanceObject& object);
	};

	class EventDisableTrigger : public EntityTriggerWithoutOutputs<EventDisableTrigger, false>
	{
	public:
		static constexpr char16_t Text[] = u"EventDisableTrigger";
		static bool Call(RuntimeInstanceObject& object);
	};

	class EventEndTrigger : public EntityTriggerWithoutOutputs<EventEndTrigger, false>
	{
	public:
		static constexpr char16_t Text[] = u"EventEndTrigger";
		static bool Call(RuntimeInstanceObject& object);
	};

	class EventTickTrigger : public TriggerBase<ecs::EntityReference>
	{
	public:
		using Base = TriggerBase<ecs::EntityReference>;
		static constexpr char16_t Text[] = u"EventTickTrigger(timestep)";
		static constexpr bool CanYield = true;
		static impl::NoTriggerOutputs OutputTypes() noexcept { return impl::timestepTriggerOutputs(); }
		static std::uint8_t GetTriggerType() noexcept;
		// dt is both the graph's output and the run's time step.
		static bool Call(RuntimeInstanceObject& object, float dt);
	};

	class EventPostUpdateTrigger : public TriggerBase<ecs::EntityReference>
	{
	public:
		using Base = TriggerBase<ecs::EntityReference>;
		static constexpr char16_t Text[] = u"EventPostUpdateTrigger(timestep)";
		static constexpr bool CanYield = true;
		static impl::NoTriggerOutputs OutputTypes() noexcept { return impl::timestepTriggerOutputs(); }
		static std::uint8_t GetTriggerType() noexcept;
		static bool Call(RuntimeInstanceObject& object, float dt);
	};

	// The object's entry for the entity trigger type; null when its class has none.
	CodeEntry findObjectTriggerEntry(const RuntimeInstanceObject& object, std::uint8_t triggerType) noexcept;

	// Files the eleven triggers and their interrupt nodes under "Application\Event".
	void registerEventTriggers();
}
