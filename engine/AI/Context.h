#pragma once
// The behaviour-tree area's entry of the engine context (BaseContext::ai); it
// gains the behaviour-tree registry with the behaviour-tree area.

namespace vl::ai
{
	struct Context
	{
	};
}
