#pragma once
// Numbering of built-in trigger types and the data every trigger node carries.
// Trigger classes number themselves per owner type while the packages register
// their types (main thread, so the counters are not locked).

#include "engine/Event/Model/CommandData.h"

#include <cstdint>

namespace vl::event
{
	class Trigger
	{
	public:
		// The next number of a trigger type of this owner type: 0 for its first
		// trigger, then 1, 2, ... in the order of the calls. A 257th trigger type
		// of one owner type throws vl::VLRuntimeError.
		static std::uint8_t AddTriggerType(std::uint8_t ownerType);
	};

	namespace impl
	{
		// The per-node data of a trigger: whether its handler has a finalizer.
		struct TriggerCommandData final : CommandData<TriggerCommandData>
		{
			static CommandDataDeclaration GenerateDeclaration();
			bool m_hasFinalizer = false;
		};
	}
}
