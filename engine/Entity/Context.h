#pragma once
// The entity area's entry of the engine context (BaseContext::ecs); it gains
// the area's registries with the entity area.

namespace vl::ecs
{
	struct Context
	{
	};
}
