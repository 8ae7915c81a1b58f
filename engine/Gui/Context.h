#pragma once
// The GUI area's entry of the engine context (BaseContext::gui).

namespace vl::gui
{
	class Module;
	class Renderer;

	struct Context
	{
		Module& module;
		// Null until the package's InitRenderer.
		Renderer* renderer = nullptr;
	};
}
