#pragma once
// The cutscene area's entry of the engine context (BaseContext::cutscene).

namespace vl::cutscene
{
	class Registry;

	struct Context
	{
		Registry& registry;
	};
}
