#pragma once
// The asset area's entry of the engine context (BaseContext::asset2): the
// asset-kind registry, which every package receives in its asset pass, and
// the asset storage.

namespace vl::asset2
{
	class Registry;
	class Storage;

	struct Context
	{
		Registry& registry;
		Storage& storage;
	};
}
