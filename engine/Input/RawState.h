#pragma once
// The raw input gathered from window messages and gamepads since the last
// distribution. Keys, mouse and gamepads join it with the input area; this
// form carries no input yet.

namespace vl::input
{
	struct RawState
	{
	};
}
