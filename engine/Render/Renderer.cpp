#include "engine/Render/Renderer.h"

namespace vl::render
{
	Renderer::~Renderer() = default;

	FrameImage Renderer::ReadFrame() const
	{
		FrameImage frame;
		frame.size = GetScreenSize();
		if (frame.size.x > 0 && frame.size.y > 0)
		{
			frame.pixels.assign(static_cast<std::size_t>(frame.size.x) * static_cast<std::size_t>(frame.size.y) * 4, 0);
			// Every fourth byte is alpha.
			for (std::size_t alpha = 3; alpha < frame.pixels.size(); alpha += 4)
				frame.pixels[alpha] = 255;
		}
		return frame;
	}
}
