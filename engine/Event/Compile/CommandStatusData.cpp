#include "engine/Event/Compile/CommandStatusData.h"

#include <utility>

namespace vl::event
{
	CommandStatusData::CommandStatusData(std::optional<CommandStatusMessage> nodeMessage, PinMessageLists pinMessages, std::uint8_t firstByte,
		std::uint8_t secondByte) noexcept
		: m_nodeMessage(std::move(nodeMessage)), m_vPinMessages(std::move(pinMessages)), m_firstByte(firstByte), m_secondByte(secondByte)
	{
	}

	bool CommandStatusData::HasPinMessage() const noexcept
	{
		for (const PinMessageList& list : m_vPinMessages)
			if (!list.IsEmpty())
				return true;
		return false;
	}

	const CommandStatusMessage* CommandStatusData::TryGetPinMessage(PinType kind, std::uint8_t slot) const noexcept
	{
		const auto index = static_cast<std::size_t>(kind);
		if (index >= PIN_KINDS)
			return nullptr;
		for (const PinMessage& entry : m_vPinMessages[index])
			if (entry.slot == slot)
				return &entry.message;
		return nullptr;
	}
}
