#pragma once
// The player area's entry of the engine context (BaseContext::player).

namespace vl::player
{
	class PlayerRegistry;

	struct Context
	{
		PlayerRegistry* registry = nullptr;
	};
}
