#pragma once
// The message kinds of the engine. The window turns window-system events into
// them; the engine runtime sends its own (module update, tick speed, frame
// step, render device reset). Their ids are the order in which the message
// handler's constructor takes them, which is the order of this file.

#include "engine/Core/Message.h"

#include <cstdint>

namespace vl::core
{
	struct CloseMsg;
	struct QueryScreenSizeMsg;

	// Listeners answer these two in the record itself.
	template <>
	struct MessageArgument<CloseMsg>
	{
		using Type = CloseMsg&;
	};
	template <>
	struct MessageArgument<QueryScreenSizeMsg>
	{
		using Type = QueryScreenSizeMsg&;
	};

	// Buttons: 0 left, 1 right, 2 middle.
	template <class Kind>
	struct MouseButtonMessage : Message<Kind>
	{
		MouseButtonMessage() noexcept = default;
		explicit MouseButtonMessage(std::uint8_t mouseButton) noexcept : button(mouseButton) {}
		std::uint8_t button = 0;
	};

	// A virtual key code.
	template <class Kind>
	struct KeyMessage : Message<Kind>
	{
		KeyMessage() noexcept = default;
		explicit KeyMessage(std::uint16_t virtualKey) noexcept : key(virtualKey) {}
		std::uint16_t key = 0;
	};

	// The window is asked to close. Listeners may overwrite `allow`; the value
	// left after the last listener decides.
	struct CloseMsg : Message<CloseMsg>
	{
		bool allow = true;
	};

	// Sent only for a window without a caption (full screen).
	struct ActivateMsg : Message<ActivateMsg>
	{
		static constexpr bool MEMORIZE = true;
		ActivateMsg() noexcept = default;
		explicit ActivateMsg(bool isActive) noexcept : active(isActive) {}
		bool active = true;
	};

	struct SetFocusMsg : Message<SetFocusMsg>
	{
		static constexpr bool MEMORIZE = true;
		SetFocusMsg() noexcept = default;
		explicit SetFocusMsg(bool isFocused) noexcept : focused(isFocused) {}
		bool focused = true;
	};

	struct SetCursorMsg : Message<SetCursorMsg>
	{
	};

	// Listeners write the screen size; both stay 0 when nobody answers.
	struct QueryScreenSizeMsg : Message<QueryScreenSizeMsg>
	{
		std::int32_t width = 0;
		std::int32_t height = 0;
	};

	struct ToggleFullscreenMsg : Message<ToggleFullscreenMsg>
	{
	};

	// The render device was reset and its resources were made anew.
	struct RenderDeviceResetMessage : Message<RenderDeviceResetMessage>
	{
	};

	struct DeviceArrivalMsg : Message<DeviceArrivalMsg>
	{
	};

	struct DeviceRemovalMsg : Message<DeviceRemovalMsg>
	{
	};

	// In screen coordinates: the client position scaled to the size that
	// QueryScreenSizeMsg returned.
	struct MouseMoveMsg : Message<MouseMoveMsg>
	{
		MouseMoveMsg() noexcept = default;
		MouseMoveMsg(std::int32_t screenX, std::int32_t screenY) noexcept : x(screenX), y(screenY) {}
		std::int32_t x = 0;
		std::int32_t y = 0;
	};

	struct MouseDownMsg : MouseButtonMessage<MouseDownMsg>
	{
		using MouseButtonMessage::MouseButtonMessage;
	};

	struct MouseUpMsg : MouseButtonMessage<MouseUpMsg>
	{
		using MouseButtonMessage::MouseButtonMessage;
	};

	struct MouseDoubleClickMsg : MouseButtonMessage<MouseDoubleClickMsg>
	{
		using MouseButtonMessage::MouseButtonMessage;
	};

	// Minus the wheel delta of the window system, times 0.25.
	struct MouseWheelMsg : Message<MouseWheelMsg>
	{
		MouseWheelMsg() noexcept = default;
		explicit MouseWheelMsg(float wheelDelta) noexcept : delta(wheelDelta) {}
		float delta = 0.0f;
	};

	// `repeat`: the key was already down.
	struct KeyDownMsg : Message<KeyDownMsg>
	{
		KeyDownMsg() noexcept = default;
		KeyDownMsg(std::uint16_t virtualKey, bool isRepeat) noexcept : key(virtualKey), repeat(isRepeat) {}
		std::uint16_t key = 0;
		bool repeat = false;
	};

	struct KeyUpMsg : KeyMessage<KeyUpMsg>
	{
		using KeyMessage::KeyMessage;
	};

	// One UTF-16 code unit of typed text.
	struct CharMsg : Message<CharMsg>
	{
		CharMsg() noexcept = default;
		explicit CharMsg(char16_t codeUnit) noexcept : character(codeUnit) {}
		char16_t character = 0;
	};

	struct SysKeyDownMsg : KeyMessage<SysKeyDownMsg>
	{
		using KeyMessage::KeyMessage;
	};

	struct SysKeyUpMsg : KeyMessage<SysKeyUpMsg>
	{
		using KeyMessage::KeyMessage;
	};

	// Sent by the engine only when the value changes.
	struct AllowModuleUpdateMsg : Message<AllowModuleUpdateMsg>
	{
		static constexpr bool MEMORIZE = true;
		AllowModuleUpdateMsg() noexcept = default;
		explicit AllowModuleUpdateMsg(bool isAllowed) noexcept : allowed(isAllowed) {}
		bool allowed = true;
	};

	// 256.0 while unlimited update is on.
	struct SetTickSpeedMsg : Message<SetTickSpeedMsg>
	{
		static constexpr bool MEMORIZE = true;
		SetTickSpeedMsg() noexcept = default;
		explicit SetTickSpeedMsg(float tickSpeed) noexcept : speed(tickSpeed) {}
		float speed = 1.0f;
	};

	// Time step in seconds.
	struct PerformFrameStepMsg : Message<PerformFrameStepMsg>
	{
		PerformFrameStepMsg() noexcept = default;
		explicit PerformFrameStepMsg(float step) noexcept : timeStep(step) {}
		float timeStep = 0.0f;
	};
}
