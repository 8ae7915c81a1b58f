#pragma once
// The asset area's entry of the engine context (BaseContext::asset2): the
// asset registry, the asset storage and the asset reader and writer, in
// this order. All three are owned by the asset package.

namespace vl::asset2
{
	class IO;
	class Registry;
	class Storage;

	struct Context
	{
		Registry* registry = nullptr;
		Storage* storage = nullptr;
		IO* io = nullptr;
	};
}
