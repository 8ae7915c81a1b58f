#include "engine/Render/Renderer.h"

namespace vl::render
{
	Renderer::~Renderer() = default;
}
