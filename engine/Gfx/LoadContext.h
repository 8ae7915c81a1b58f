#pragma once
// What graphics resources are loaded with (the render device's loaders);
// the renderer receives it with the render package. The loaders join it with
// the graphics resources.

namespace vl::gfx
{
	class LoadContext
	{
	public:
		LoadContext() noexcept = default;
		LoadContext(const LoadContext&) = delete;
		LoadContext& operator=(const LoadContext&) = delete;
	};
}
