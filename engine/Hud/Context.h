#pragma once
// The HUD area's entry of the engine context (BaseContext::hud); it gains the
// widget registry with the HUD area.

namespace vl::hud
{
	struct Context
	{
	};
}
