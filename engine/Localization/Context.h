#pragma once
// The localization area's entry of the engine context
// (BaseContext::localization); it gains the area's objects with the
// localization area.

namespace vl::localization
{
	struct Context
	{
	};
}
