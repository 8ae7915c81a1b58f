#pragma once
// The holder of one running static script section (the game's block or a
// scene's block): the section object, when the block needs one, and a view
// of the block's table of static trigger handlers, one list per static
// trigger type. The holder fires the static triggers on that table; a script
// error in one handler is logged with the trigger's declaration text and the
// next handler still runs. Main thread only.

#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <iterator>

namespace vl::game
{
	class Scene;
	class SceneContext;
}

namespace vl::event
{
	class EventGameSystem;

	class StaticEvents
	{
	public:
		using HandlerList = sys::Vector<CodeEntry, std::uint32_t>;

		StaticEvents() noexcept = default;
		StaticEvents(const StaticEvents&) = delete;
		StaticEvents& operator=(const StaticEvents&) = delete;
		~StaticEvents() = default;

		// Takes the block's handler table (the holder counts as started from
		// then on, also for a block without static content) and, when the
		// block has static content, makes its section object under the
		// context, registers it with the interpreter and binds it to the
		// system's serializer. An unknown block name throws std::out_of_range.
		void Start(EventGameSystem& system, sys::WStringView blockName, const game::SceneContext& context);
		// Finalizes the section, lets the serializer capture it, deletes it and
		// takes it out of the interpreter's table; the handler table is dropped.
		void End(EventGameSystem& system);

		// "EventInitTrigger": every init handler, also without section object.
		void CallInit();
		// Resumes the section's suspended frames; nothing without section
		// object, nor for a section without static yield slots (it never
		// holds suspended frames). Inline: it runs for every section every tick.
		void PreUpdate(float dt)
		{
			if (m_resumesFrames)
				m_pSection->Run(dt);
		}
		// "EventUpdateTrigger(timestep)" with dt as its output; nothing
		// without section object. Inline for the same reason as PreUpdate:
		// the systems' update calls reach the interpreter's handler loop
		// without a call of their own in between.
		void Update(float dt)
		{
			// Built in place: no load of a shared constant per tick.
			constexpr sys::WStringView declaration{EventUpdateTrigger::Text, std::size(EventUpdateTrigger::Text) - 1};
			if (m_pUpdateHandlers && !m_pUpdateHandlers->empty())
				g_interpreter.CallTriggerHandlers(m_pUpdateHandlers->Data(), m_pUpdateHandlers->Size(), declaration, dt);
		}
		// "EventSceneChangedTrigger(scene, isPrimary)".
		void CallSceneChanged(const game::Scene& scene, bool isPrimary);
		// "EventSaveLoadedTrigger".
		void CallSaveLoaded();
		void Reset();
		void SetContext(const game::SceneContext& context);

		bool IsStarted() const noexcept { return m_numTriggerLists != 0; }
		// Null when the block has no static content or the holder is not started.
		StaticSectionObject* GetSection() const noexcept { return m_pSection.Get(); }
		static Interpreter& GetInterpreter() noexcept;

	private:
		// Every handler of the trigger's list, in table order. A type index
		// outside the table counts as a trigger without handlers.
		template <class Trigger, class... Args>
		void CallStaticTrigger(float time, const Args&... args);

		StaticSectionObject::Pointer m_pSection;
		const HandlerList* m_pTriggerLists = nullptr;
		std::uint32_t m_numTriggerLists = 0;
		// Taken at Start for the per-tick calls: the update trigger's list
		// (null without section object or when the table has no such list;
		// linking may fill the list later) and whether the section has
		// static yield slots to resume.
		const HandlerList* m_pUpdateHandlers = nullptr;
		bool m_resumesFrames = false;
	};
}
