#include "engine/Event/Integration/Trigger.h"

#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/Vector.h"

#include <utility>

namespace vl::event
{
	namespace
	{
		// Owner type and the number of trigger types it has, in the order of
		// first use. Both counts are wider than a byte so that the 256th owner
		// type fits and a 257th trigger type of one owner is seen, not wrapped.
		using TriggerTypeCounters = sys::Vector<std::pair<std::uint8_t, std::uint16_t>, std::uint16_t>;
		constexpr std::uint16_t TRIGGER_TYPES_PER_OWNER = 256;

		TriggerTypeCounters& triggerTypeCounters()
		{
			static TriggerTypeCounters s_counters;
			return s_counters;
		}
	}

	std::uint8_t Trigger::AddTriggerType(std::uint8_t ownerType)
	{
		TriggerTypeCounters& counters = triggerTypeCounters();
		for (auto& [owner, count] : counters)
		{
			if (owner != ownerType)
				continue;
			if (count == TRIGGER_TYPES_PER_OWNER)
				throw VLRuntimeError(sys::format("Owner type {} already has {} trigger types; a trigger type number is one byte.",
					unsigned(ownerType), unsigned(TRIGGER_TYPES_PER_OWNER)));
			return static_cast<std::uint8_t>(count++);
		}
		counters.EmplaceBack(ownerType, std::uint16_t(1));
		return 0;
	}

	namespace impl
	{
		CommandDataDeclaration TriggerCommandData::GenerateDeclaration()
		{
			CommandDataDeclaration::Entries entries;
			entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"HasFinalizer", &TriggerCommandData::m_hasFinalizer, false));
			return CommandDataDeclaration(u"TriggerData", std::move(entries), false, false);
		}
	}
}
