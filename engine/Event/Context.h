#pragma once
// The script area's entry of the engine context (BaseContext::event); the
// behaviour-tree and HUD packages are built with a reference to it. It gains
// the script area's objects with the script object model.

namespace vl::event
{
	struct Context
	{
	};
}
