#pragma once
// The static-section definition of one linked block: its static trigger
// lists (the handlers of each static trigger type), the size of its static
// memory, its number of static yield slots, its entries (construct, reset,
// destroy, finalize), the count of its live sections and its identity, whose
// index is the section's slot in the interpreter's table.

#include "engine/Event/Runtime/RuntimeVariable.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "engine/Event/Runtime/YieldState.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class StaticSectionData
	{
	public:
		StaticSectionData(std::uint32_t index, std::u16string name) : m_id(index, std::move(name)) {}
		// A section not yet given a slot (index -1).
		explicit StaticSectionData(std::u16string name) : m_id(NoSectionIndex, std::move(name)) {}
		static constexpr std::uint32_t NoSectionIndex = 0xFFFFFFFF;
		StaticSectionData(const StaticSectionData&) = delete;
		StaticSectionData& operator=(const StaticSectionData&) = delete;

		const StaticSectionID& GetID() const noexcept { return m_id; }
		StaticSectionID& GetID() noexcept { return m_id; }
		// A block without static memory, static frames and the static flag needs no section.
		bool IsNeeded() const noexcept { return m_staticMemorySize != 0 || m_staticYieldSlots != 0 || m_bStatic; }

		// One list per static trigger type, sized when the block is made.
		void ResizeStaticTriggers(std::uint32_t typeCount) { m_vStaticTriggers.Resize(typeCount); }
		// Appends a handler to the list of the trigger type; a type without
		// a list raises the vector's out-of-range error.
		void AddStaticTrigger(std::uint8_t triggerType, CodeEntry entry) { m_vStaticTriggers.At(triggerType).EmplaceBack(entry); }
		const sys::Vector<sys::Vector<CodeEntry, std::uint32_t>, std::uint32_t>& GetStaticTriggers() const noexcept { return m_vStaticTriggers; }
		// Empties every list and keeps their number.
		void ClearStaticTriggers() noexcept
		{
			for (auto& handlers : m_vStaticTriggers)
				handlers.Clear();
		}

		// Keyed by the variable's symbol name, which must outlive the entry (the record holds it).
		// A name present keeps its first variable.
		void AddSerializableVariable(const RuntimeStaticVariable& variable) { m_mSerializableVariables.try_emplace(variable.GetSymbolName(), &variable); }
		void ReserveSerializableVariables(std::uint32_t count) { m_mSerializableVariables.reserve(count); }
		void ClearSerializableVariables() noexcept { m_mSerializableVariables.clear(); }
		const RuntimeSerializableData<RuntimeStaticVariable>& GetSerializableVariables() const noexcept { return m_mSerializableVariables; }

		std::uint32_t m_staticMemorySize = 0;
		std::uint32_t m_staticYieldSlots = 0;
		bool m_bStatic = false;
		mutable std::uint32_t m_liveSections = 0;
		CodeEntry m_pConstruct = nullptr;
		CodeEntry m_pReset = nullptr;
		CodeEntry m_pDestroy = nullptr;
		CodeEntry m_pFinalize = nullptr;

	private:
		sys::Vector<sys::Vector<CodeEntry, std::uint32_t>, std::uint32_t> m_vStaticTriggers;
		RuntimeSerializableData<RuntimeStaticVariable> m_mSerializableVariables;
		StaticSectionID m_id;
	};
}
