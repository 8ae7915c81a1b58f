#pragma once
// Modal message boxes. On a desktop the box is shown and the call returns
// the button chosen. Headless nothing can be shown or answered: the box is
// handed to the log callback and the call returns the default button at
// once, so nothing blocks.

#include "platform/window/WindowTypes.h"

#include <cstdint>
#include <string_view>

namespace vl::platform
{
	namespace mb
	{
		// Buttons (low four bits).
		constexpr std::uint32_t Ok = 0x0;
		constexpr std::uint32_t OkCancel = 0x1;
		constexpr std::uint32_t YesNoCancel = 0x3;
		constexpr std::uint32_t YesNo = 0x4;
		constexpr std::uint32_t RetryCancel = 0x5;
		// Icon.
		constexpr std::uint32_t IconError = 0x10;
		constexpr std::uint32_t IconQuestion = 0x20;
		constexpr std::uint32_t IconWarning = 0x30;
		constexpr std::uint32_t IconInformation = 0x40;
		// Which button is the default; the first one without these.
		constexpr std::uint32_t DefaultButton2 = 0x100;
		constexpr std::uint32_t DefaultButton3 = 0x200;
	}

	// Results: the button chosen.
	namespace id
	{
		constexpr int Ok = 1;
		constexpr int Cancel = 2;
		constexpr int Retry = 4;
		constexpr int Yes = 6;
		constexpr int No = 7;
	}

	// Receives every box shown headless (and every box that could not be
	// shown); the type holds the mb flags. The layer sits below the log, so
	// the engine installs this; without it boxes go to standard error.
	using MessageBoxLogCallback = void (*)(std::string_view caption, std::string_view text, std::uint32_t type);
	void setMessageBoxLogCallback(MessageBoxLogCallback callback) noexcept;

	// Texts are UTF-8; `owner` may be None.
	int showMessageBox(WindowHandle owner, std::string_view text, std::string_view caption, std::uint32_t type);
}
