#pragma once
// The log front end of the render area ("RENDER").

#include "engine/System/ModuleLog.h"

namespace vl::render
{
	VL_MODULE_LOG("RENDER");
}
