#pragma once
// The render area's entry of the engine context (BaseContext::render).

namespace vl::render
{
	class Renderer;

	struct Context
	{
		Renderer& renderer;
	};
}
