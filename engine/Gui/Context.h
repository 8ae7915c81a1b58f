#pragma once
// The GUI area's entry of the engine context (BaseContext::gui).

namespace vl::gui
{
	class Module;

	struct Context
	{
		Module& module;
	};
}
