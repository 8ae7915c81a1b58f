#pragma once
// One display mode that the render device reports for its output.

#include <cstdint>

namespace vl::gfx
{
	struct VideoMode
	{
		std::int32_t width = 0;
		std::int32_t height = 0;
		// width / height
		float aspectRatio = 0.0f;
	};
}
