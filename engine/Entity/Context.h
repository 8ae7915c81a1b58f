#pragma once
// The entity area's entry of the engine context (BaseContext::ecs).

namespace vl::ecs
{
	class CompositeRegistry;

	struct Context
	{
		// The engine's one composite registry, owned by the entity package.
		CompositeRegistry* compositeRegistry = nullptr;
	};
}
