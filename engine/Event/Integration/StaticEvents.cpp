#include "engine/Event/Integration/StaticEvents.h"

#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Integration/EventGameSystem.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "engine/Event/Runtime/StaticSectionData.h"

#include <iterator>

namespace vl::event
{
	namespace
	{
		// One guarded handler run: a script error is logged with the
		// trigger's declaration text and reports false; any other error
		// passes on. The arguments are gone from the script stack again
		// when the run returns and when it throws.
		template <class Trigger, class... Args>
		bool startStaticTriggerSafe(Interpreter& interpreter, CodeEntry entry, float time, RuntimeInstanceObject* object, const Args&... args)
		{
			// Measured once: the label goes with every handler run of every tick.
			static constexpr sys::WStringView label(Trigger::Text, std::size(Trigger::Text) - 1);
			return interpreter.CallTrigger(entry, object, time, label, args...);
		}
	}

	Interpreter& StaticEvents::GetInterpreter() noexcept { return g_interpreter; }

	void StaticEvents::Start(EventGameSystem& system, sys::WStringView blockName, const game::SceneContext& context)
	{
		RuntimeBlock& block = system.GetBlock(blockName);
		const StaticSectionData& definition = block.GetSectionData();
		const auto& lists = definition.GetStaticTriggers();
		m_pTriggerLists = lists.Data();
		m_numTriggerLists = lists.Size();
		// A block without section slot (nothing linked, or refused code) has no static content to run either.
		if (!definition.IsNeeded() || definition.GetID().GetIndex() == StaticSectionData::NoSectionIndex)
			return;
		m_pSection = StaticSectionObject::CreateSection(definition, context);
		GetInterpreter().SetStaticSection(*m_pSection);
		system.AddSection(blockName, *m_pSection);
		const std::uint8_t update = EventUpdateTrigger::GetTriggerType();
		m_pUpdateHandlers = update < m_numTriggerLists ? &m_pTriggerLists[update] : nullptr;
		m_resumesFrames = definition.m_staticYieldSlots != 0;
	}

	void StaticEvents::End(EventGameSystem& system)
	{
		if (m_pSection)
		{
			const StaticSectionData& definition = m_pSection->GetDefinition();
			m_pSection->Finalize();
			system.RemoveSection(definition.GetID().GetName());
			const std::uint32_t index = definition.GetID().GetIndex();
			m_pSection.Clear();
			GetInterpreter().RemoveStaticSection(index);
		}
		m_pTriggerLists = nullptr;
		m_numTriggerLists = 0;
		m_pUpdateHandlers = nullptr;
		m_resumesFrames = false;
	}

	template <class Trigger, class... Args>
	void StaticEvents::CallStaticTrigger(float time, const Args&... args)
	{
		// The type index is fixed for the process once taken.
		static const std::uint8_t type = Trigger::GetTriggerType();
		// Before Start, or a block whose table predates a trigger type registered later.
		if (type >= m_numTriggerLists)
			return;
		const HandlerList& handlers = m_pTriggerLists[type];
		for (const CodeEntry entry : handlers)
			startStaticTriggerSafe<Trigger>(g_interpreter, entry, time, nullptr, args...);
	}

	void StaticEvents::CallInit() { CallStaticTrigger<EventInitTrigger>(0.0f); }

	void StaticEvents::CallSceneChanged(const game::Scene& scene, bool isPrimary)
	{
		// The scene's address (8 bytes) deepest, then the flag widened to 4 bytes.
		CallStaticTrigger<EventSceneChangedTrigger>(0.0f, &scene, std::uint32_t(isPrimary ? 1 : 0));
	}

	void StaticEvents::CallSaveLoaded() { CallStaticTrigger<EventSaveLoadedTrigger>(0.0f); }

	void StaticEvents::Reset()
	{
		if (m_pSection)
			m_pSection->Reset();
	}

	void StaticEvents::SetContext(const game::SceneContext& context)
	{
		if (m_pSection)
			m_pSection->SetContext(context);
	}
}
