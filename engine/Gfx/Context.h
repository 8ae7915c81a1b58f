#pragma once
// The graphics area's entry of the engine context (BaseContext::gfx).

namespace vl::gfx
{
	class LoadContext;
	class Screen;

	struct Context
	{
		LoadContext& loadContext;
		// The output record; null until set-up has created the render device.
		Screen* screen = nullptr;
	};
}
