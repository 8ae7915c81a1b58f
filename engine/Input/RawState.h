#pragma once
// The raw input gathered from window messages since the last distribution:
// which keys went down in this frame and which are held. The axes and the
// gamepad state join it with the input area.
//
// A key that goes down (or repeats) is pressed and held; one that goes up is
// no longer held but stays pressed for the frame, so a key pressed and
// released within one frame reads WasPressed true and IsDown false.

#include "engine/Input/Keys.h"

#include <array>

namespace vl::input
{
	struct RawState
	{
		// Indexed by the key's value; only keys from 0 to KEY_COUNT - 1.
		std::array<bool, KEY_COUNT> pressed{};
		std::array<bool, KEY_COUNT> down{};

		// The key went down (or repeated) since the last distribution.
		bool WasPressed(Keys key) const noexcept { return pressed[static_cast<std::uint8_t>(key)]; }
		// The key is held now.
		bool IsDown(Keys key) const noexcept { return down[static_cast<std::uint8_t>(key)]; }
		bool IsPressedOrDown(Keys key) const noexcept { return WasPressed(key) || IsDown(key); }
		void SetPressed(Keys key, bool isPressed) noexcept { pressed[static_cast<std::uint8_t>(key)] = isPressed; }
		void SetDown(Keys key, bool isDown) noexcept { down[static_cast<std::uint8_t>(key)] = isDown; }

		// The per-frame part: every pressed flag.
		void ClearPressed() noexcept { pressed.fill(false); }
		void Clear() noexcept
		{
			pressed.fill(false);
			down.fill(false);
		}
	};
}
