#include "engine/Event/Integration/BuiltinTriggers.h"

#include "engine/Core/Object.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Game/Scene.h"

#include <array>

namespace vl::event
{
	namespace
	{
		constexpr sys::WStringView EVENT_TRIGGER_PATH = u"Application\\Event";

		// Every handler of the trigger type in the section's block, in table order, without an object.
		template <class... Args>
		void runStaticTrigger(const StaticSectionData& section, std::uint8_t triggerType, sys::WStringView text, const Args&... args)
		{
			const auto& lists = section.GetStaticTriggers();
			if (triggerType >= lists.Size())
				return;
			for (const CodeEntry entry : lists[triggerType])
				g_interpreter.CallTrigger(entry, nullptr, 0.0f, text, args...);
		}

		template <class... Args>
		bool runObjectTrigger(RuntimeInstanceObject& object, std::uint8_t triggerType, float dt, sys::WStringView text, const Args&... args)
		{
			const CodeEntry entry = findObjectTriggerEntry(object, triggerType);
			if (!entry)
				return false;
			g_interpreter.CallTrigger(entry, &object, dt, text, args...);
			return true;
		}

		template <class T>
		std::uint8_t staticTriggerType() noexcept
		{
			static const std::uint8_t type = T::Base::GenerateTriggerType();
			return type;
		}
	}

	namespace impl
	{
		NoTriggerOutputs timestepTriggerOutputs() noexcept
		{
			static constexpr core::TypeId types[] = {core::TypeId(core::VariableType::Float)};
			return types;
		}
	}

	CodeEntry findObjectTriggerEntry(const RuntimeInstanceObject& object, std::uint8_t triggerType) noexcept
	{
		const RuntimeInstance& definition = object.GetDefinition();
		// A trigger type newer than the class's compiled table has no slot in it.
		if (triggerType >= definition.GetNumTriggerEntries())
			return nullptr;
		return definition.GetTriggerEntries()[triggerType];
	}

	// Static triggers.

	std::uint8_t EventInitTrigger::GetTriggerType() noexcept { return staticTriggerType<EventInitTrigger>(); }

	void EventInitTrigger::Call(const StaticSectionData& section) { runStaticTrigger(section, GetTriggerType(), Text); }

	std::uint8_t EventUpdateTrigger::GetTriggerType() noexcept { return staticTriggerType<EventUpdateTrigger>(); }

	void EventUpdateTrigger::Call(const StaticSectionData& section, float dt) { runStaticTrigger(section, GetTriggerType(), Text, dt); }

	impl::NoTriggerOutputs EventSceneChangedTrigger::OutputTypes() noexcept
	{
		static const std::array<core::TypeId, 2> types = {
			core::TypeId(core::VariableType::Object, core::ObjectHelper<game::Scene>::GetStaticType()), core::TypeId(core::VariableType::Bool)};
		return impl::NoTriggerOutputs(types.data(), static_cast<std::uint8_t>(types.size()));
	}

	std::uint8_t EventSceneChangedTrigger::GetTriggerType() noexcept { return staticTriggerType<EventSceneChangedTrigger>(); }

	void EventSceneChangedTrigger::Call(const StaticSectionData& section, const game::Scene& scene, bool isPrimary)
	{
		// The scene's address (8 bytes) deepest, then the flag widened to 4 bytes.
		runStaticTrigger(section, GetTriggerType(), Text, &scene, std::uint32_t(isPrimary ? 1 : 0));
	}

	std::uint8_t EventSaveLoadedTrigger::GetTriggerType() noexcept { return staticTriggerType<EventSaveLoadedTrigger>(); }

	void EventSaveLoadedTrigger::Call(const StaticSectionData& section) { runStaticTrigger(section, GetTriggerType(), Text); }

	// Entity triggers.

	bool EventPreStartTrigger::Call(RuntimeInstanceObject& object) { return runObjectTrigger(object, GetTriggerType(), 0.0f, Text); }
	bool EventStartTrigger::Call(RuntimeInstanceObject& object) { return runObjectTrigger(object, GetTriggerType(), 0.0f, Text); }
	bool EventEnableTrigger::Call(RuntimeInstanceObject& object) { return runObjectTrigger(object, GetTriggerType(), 0.0f, Text); }
	bool EventDisableTrigger::Call(RuntimeInstanceObject& object) { return runObjectTrigger(object, GetTriggerType(), 0.0f, Text); }
	bool EventEndTrigger::Call(RuntimeInstanceObject& object) { return runObjectTrigger(object, GetTriggerType(), 0.0f, Text); }

	std::uint8_t EventTickTrigger::GetTriggerType() noexcept
	{
		static const std::uint8_t type = GenerateTriggerType();
		return type;
	}

	bool EventTickTrigger::Call(RuntimeInstanceObject& object, float dt) { return runObjectTrigger(object, GetTriggerType(), dt, Text, dt); }

	std::uint8_t EventPostUpdateTrigger::GetTriggerType() noexcept
	{
		static const std::uint8_t type = GenerateTriggerType();
		return type;
	}

	bool EventPostUpdateTrigger::Call(RuntimeInstanceObject& object, float dt)
	{
		return runObjectTrigger(object, GetTriggerType(), dt, Text, dt);
	}

	// Again after the registry was cleared (an engine closed); triggers still filed stay.
	void registerEventTriggers()
	{
		TriggerEntry<EventInitTrigger>::Register(EVENT_TRIGGER_PATH, false);
		TriggerEntry<EventUpdateTrigger>::Register(EVENT_TRIGGER_PATH, false);
		TriggerEntry<EventPostUpdateTrigger>::Register(EVENT_TRIGGER_PATH, false);
		TriggerEntry<EventPreStartTrigger>::Register(EVENT_TRIGGER_PATH, false);
		TriggerEntry<EventStartTrigger>::Register(EVENT_TRIGGER_PATH, false);
		TriggerEntry<EventEnableTrigger>::Register(EVENT_TRIGGER_PATH, false);
		TriggerEntry<EventDisableTrigger>::Register(EVENT_TRIGGER_PATH, false);
		TriggerEntry<EventTickTrigger>::Register(EVENT_TRIGGER_PATH, false);
		TriggerEntry<EventEndTrigger>::Register(EVENT_TRIGGER_PATH, false);
		TriggerEntry<EventSceneChangedTrigger>::Register(EVENT_TRIGGER_PATH, false);
		TriggerEntry<EventSaveLoadedTrigger>::Register(EVENT_TRIGGER_PATH, false);
	}
}
