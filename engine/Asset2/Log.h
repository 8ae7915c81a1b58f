#pragma once
// The log front end of the asset area ("ASSET2").

#include "engine/System/ModuleLog.h"

namespace vl::asset2
{
	VL_MODULE_LOG("ASSET2");
}
