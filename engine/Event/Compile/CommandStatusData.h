#pragma once
// The last compile status of a node, kept by the node and shown by editors:
// an optional message for the node itself and messages for its pins, one
// list per pin kind. Each message carries an 8-byte header and two bytes of
// the whole status that its producer fills in; they are kept as given.

#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vl::event
{
	enum class PinType : std::uint8_t;

	struct CommandStatusMessage
	{
		std::uint64_t header = 0;
		std::u16string text;

		friend bool operator==(const CommandStatusMessage&, const CommandStatusMessage&) = default;
	};

	class CommandStatusData
	{
	public:
		struct PinMessage
		{
			std::uint8_t slot = 0;
			CommandStatusMessage message;
		};
		using PinMessageList = sys::Vector<PinMessage, std::uint8_t>;
		// One list per pin kind from output (0) to delegate-in (5).
		static constexpr std::size_t PIN_KINDS = 6;
		using PinMessageLists = std::array<PinMessageList, PIN_KINDS>;

		CommandStatusData(std::optional<CommandStatusMessage> nodeMessage, PinMessageLists pinMessages, std::uint8_t firstByte,
			std::uint8_t secondByte) noexcept;
		CommandStatusData(CommandStatusData&& other) noexcept = default;
		CommandStatusData& operator=(CommandStatusData&& other) noexcept = default;

		bool HasMessage() const noexcept { return m_nodeMessage.has_value(); }
		const std::optional<CommandStatusMessage>& GetMessage() const noexcept { return m_nodeMessage; }
		bool HasPinMessage() const noexcept;
		// The message of the first entry for the slot in the kind's list; null when none.
		const CommandStatusMessage* TryGetPinMessage(PinType kind, std::uint8_t slot) const noexcept;
		std::uint8_t GetFirstByte() const noexcept { return m_firstByte; }
		std::uint8_t GetSecondByte() const noexcept { return m_secondByte; }

	private:
		std::optional<CommandStatusMessage> m_nodeMessage;
		PinMessageLists m_vPinMessages;
		std::uint8_t m_firstByte;
		std::uint8_t m_secondByte;
	};
}
