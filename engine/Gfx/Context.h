#pragma once
// The graphics area's entry of the engine context (BaseContext::gfx).

namespace vl::gfx
{
	class LoadContext;

	struct Context
	{
		LoadContext& loadContext;
	};
}
