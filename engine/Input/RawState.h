#pragma once
// The raw input gathered from window messages and gamepads since the last
// distribution: which keys went down in this frame. The keys held, the
// axes, and the writing of the state from messages and gamepads join it with
// the input area.

#include "engine/Input/Keys.h"

#include <array>

namespace vl::input
{
	struct RawState
	{
		// Indexed by the key's value; only keys from 0 to KEY_COUNT - 1.
		std::array<bool, KEY_COUNT> pressed{};

		// The key went down (or repeated) since the last distribution.
		bool WasPressed(Keys key) const noexcept { return pressed[static_cast<std::uint8_t>(key)]; }
		void SetPressed(Keys key, bool isPressed) noexcept { pressed[static_cast<std::uint8_t>(key)] = isPressed; }
	};
}
