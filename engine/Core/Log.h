#pragma once
// The log front end of the core area ("CORE").

#include "engine/System/ModuleLog.h"

namespace vl::core
{
	VL_MODULE_LOG("CORE");
}
