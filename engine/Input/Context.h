#pragma once
// The input area's entry of the engine context (BaseContext::input).

namespace vl::input
{
	class Module;

	struct Context
	{
		Module& module;
	};
}
