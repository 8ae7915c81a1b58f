#pragma once
// The log front end of the graphics area ("GFX").

#include "engine/System/ModuleLog.h"

namespace vl::gfx
{
	VL_MODULE_LOG("GFX");
}
