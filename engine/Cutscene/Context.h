#pragma once
// The cutscene area's entry of the engine context (BaseContext::cutscene); it
// gains the node registry with the cutscene area.

namespace vl::cutscene
{
	struct Context
	{
	};
}
