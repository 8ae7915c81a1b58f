#pragma once
// What the unit compile driver keeps for one unit while its commands are
// compiled and checked: where the unit belongs (class, execution unit,
// method and the method's data), its constant data, the command slots
// promoted to script variables or delegates, the analysis of each command
// (the states in which its outputs end) and the sink of its compiler
// messages. The per-command compile state keeps which returns other
// commands read.

#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Compile/ConstantAttributeQuery.h"
#include "engine/Event/Compile/SlotLocalTable.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vl::event
{
	class BaseCommandData;
	class CallableAddress;
	class RuntimeCommand;
	class RuntimeExecutionUnit;
	class RuntimeInstance;
	class RuntimeMethod;

	namespace impl
	{
		struct UsedReturn
		{
			std::uint8_t slot = 0;
			std::uint8_t byReference = 0;
		};

		struct BaseCommandState
		{
			// One entry per return slot that another command reads.
			sys::Vector<UsedReturn, std::uint8_t> vUsedReturns;
		};
	}

	// How the analysis saw a command's outputs end: per output the state of
	// its path (low byte the kind, 2 when the path leaves the frame; high byte flags).
	struct CommandAnalysis
	{
		static constexpr std::uint8_t LEFT_FRAME = 2;

		std::vector<std::uint16_t> vOutputStates;
	};

	class UnitRecord
	{
	public:
		UnitRecord(const RuntimeInstance& instance, const RuntimeExecutionUnit& unit, const RuntimeMethod* method, const BaseCommandData* methodData,
			CompilerMessageContext messageContext) noexcept
			: pInstance(&instance), pUnit(&unit), pMethod(method), pMethodData(methodData), messages(messageContext)
		{
		}
		UnitRecord(const UnitRecord&) = delete;
		UnitRecord& operator=(const UnitRecord&) = delete;

		// Keeps a text made while the unit is compiled; the view stays valid as long as the record.
		sys::WStringView KeepText(std::u16string text)
		{
			// A deque never moves its elements, so earlier views stay valid.
			return m_vKeptTexts.emplace_back(std::move(text));
		}

		static constexpr std::uint8_t NOT_PROMOTED = 255;

		// The promoted index of the slot, NOT_PROMOTED for a slot that was not promoted.
		std::uint8_t FindPromotedDelegateIndex(const CommandSlotKey& key) const noexcept { return findPromoted(mPromotedDelegates, key); }
		std::uint8_t FindPromotedVariableIndex(const CommandSlotKey& key) const noexcept { return findPromoted(mPromotedVariables, key); }

		const RuntimeInstance* pInstance;
		const RuntimeExecutionUnit* pUnit;
		const RuntimeMethod* pMethod;
		const BaseCommandData* pMethodData;
		UnitConstantData constants;
		sys::HashMap<CommandSlotKey, std::uint8_t> mPromotedDelegates;
		sys::HashMap<CommandSlotKey, std::uint8_t> mPromotedVariables;
		// Commands whose secondary execution input is a promoted variable's flag, with its number.
		sys::HashMap<const RuntimeCommand*, std::uint8_t> mPromotedInputSignals;
		// Delegate outputs that name methods of the current class, with their addresses.
		sys::HashMap<CommandSlotKey, const CallableAddress*> mMethodAddresses;
		sys::HashMap<const RuntimeCommand*, CommandAnalysis> mAnalysis;
		CompilerMessageSink messages;

	private:
		static std::uint8_t findPromoted(const sys::HashMap<CommandSlotKey, std::uint8_t>& promoted, const CommandSlotKey& key) noexcept
		{
			const auto found = promoted.find(key);
			return found == promoted.end() ? NOT_PROMOTED : found->second;
		}

		std::deque<std::u16string> m_vKeptTexts;
	};
}
