#pragma once
// The script area's entry of the engine context (BaseContext::event); the
// behaviour-tree and HUD packages are built with a reference to it. It gains
// the script area's objects with the script object model.

namespace vl::event
{
	class IO;
	class RuntimeStorage;

	struct Context
	{
		// The one reader and writer of script class documents (owned by the package).
		IO* io = nullptr;
		// The runtime blocks of compiled scripts (owned by the package).
		RuntimeStorage* runtimeStorage = nullptr;
	};
}
