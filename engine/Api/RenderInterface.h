#pragma once
// What a render back end hands the engine when it has created its device:
// the renderer and what the device knows of the displays. A record without
// display modes means that the device could not be created.

#include "engine/Gfx/VideoMode.h"
#include "engine/Render/Renderer.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::api
{
	struct RenderInterface
	{
		// Display outputs of the graphics adapter.
		std::uint8_t outputCount = 0;
		// Passes to the render package.
		sys::Pointer<render::Renderer> renderer;
		// Ascending; the window is sized to the last one.
		sys::Vector<gfx::VideoMode, std::uint8_t> displayModes;
	};
}
