#pragma once
// The script area's entry of the engine context (BaseContext::event); the
// behaviour-tree and HUD packages are built with a reference to it. It gains
// the script area's objects with the script object model.

namespace vl::event
{
	class IO;

	struct Context
	{
		// The one reader and writer of script class documents (owned by the package).
		IO* io = nullptr;
	};
}
