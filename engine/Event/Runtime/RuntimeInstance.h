#pragma once
// The linked form of a script class as its live objects read it: the size of
// the variable data, the virtual method table, the trigger entries, the
// constructor, destructor and cleanup entries, the number of yielding entries,
// the owner type, its static section, its asset UID, its promoted slots, the name, the base class and the records of its own
// instance variables and delegates.
//
// Linking fills it from the block data; until that reader exists the fields
// are set directly.

#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "engine/Event/Runtime/YieldState.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vl::event
{
	class StaticSectionID;

	class RuntimeInstance
	{
	public:
		std::uint32_t GetVariableSize() const noexcept { return m_variableSize; }
		bool HasVTable() const noexcept { return m_ppVTable != nullptr; }
		// The first method slot; the word before it points at the class's type information.
		void* const* GetVTable() const noexcept { return m_ppVTable; }
		const CodeEntry* GetTriggerEntries() const noexcept { return m_pTriggerEntries; }
		CodeEntry GetConstructorAddress(std::uint8_t index) const noexcept
		{
			return index < m_vConstructors.size() ? m_vConstructors[index] : nullptr;
		}
		CodeEntry GetDestructorAddress() const noexcept { return m_pDestructor; }
		CodeEntry GetCleanupAddress() const noexcept { return m_pCleanup; }
		std::uint8_t GetMaxYieldingFrames() const noexcept { return m_maxYieldingFrames; }
		sys::WStringView GetName() const noexcept { return m_strName; }
		core::TypeId GetOwnerTypeId() const noexcept { return m_ownerType; }
		core::SpecificType GetOwnerType() const noexcept { return m_ownerType.GetSpecificType(); }
		// The section of the class's static variables; null before it is linked.
		const StaticSectionID* GetSectionID() const noexcept { return m_pSectionID; }
		std::uint64_t GetAssetUID() const noexcept { return m_assetUID; }

		// Where a command slot promoted to a script variable or delegate lives:
		// as a member of the object, or (for the static unit) as a static variable.
		struct PromotedSlot
		{
			std::uint32_t memberOffset = 0;
			const StaticVariableOffset* staticVariable = nullptr;

			TargetLocation GetLocation(bool isStatic) const noexcept
			{
				return isStatic ? TargetLocation(StaticLocation{staticVariable, 0}) : TargetLocation(ThisLocation{memberOffset});
			}
		};
		// An index past the promoted slots throws std::out_of_range.
		TargetLocation GetPromotedVariableLocation(std::uint8_t index, bool isStatic) const { return m_vPromotedVariables.at(index).GetLocation(isStatic); }
		TargetLocation GetPromotedDelegateLocation(std::uint8_t index, bool isStatic) const { return m_vPromotedDelegates.at(index).GetLocation(isStatic); }
		const RuntimeInstance* GetBase() const noexcept { return m_pBase; }
		// The class's own records; its base classes hold theirs.
		sys::ArrayView<const RuntimeInstanceVariable, std::uint32_t> GetInstanceVariables() const noexcept
		{
			return {m_vVariables.data(), static_cast<std::uint32_t>(m_vVariables.size())};
		}
		sys::ArrayView<const RuntimeInstanceDelegate, std::uint32_t> GetInstanceDelegates() const noexcept
		{
			return {m_vDelegates.data(), static_cast<std::uint32_t>(m_vDelegates.size())};
		}

		std::uint32_t m_variableSize = 0;
		void* const* m_ppVTable = nullptr;
		const CodeEntry* m_pTriggerEntries = nullptr;
		std::vector<CodeEntry> m_vConstructors;
		CodeEntry m_pDestructor = nullptr;
		CodeEntry m_pCleanup = nullptr;
		std::uint8_t m_maxYieldingFrames = 0;
		std::u16string m_strName;
		core::TypeId m_ownerType;
		const StaticSectionID* m_pSectionID = nullptr;
		std::uint64_t m_assetUID = 0;
		std::vector<PromotedSlot> m_vPromotedVariables;
		std::vector<PromotedSlot> m_vPromotedDelegates;
		const RuntimeInstance* m_pBase = nullptr;
		std::vector<RuntimeInstanceVariable> m_vVariables;
		std::vector<RuntimeInstanceDelegate> m_vDelegates;
	};
}
