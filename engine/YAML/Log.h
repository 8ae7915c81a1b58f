#pragma once
// The log front end of the YAML reader and writer ("YAML").

#include "engine/System/ModuleLog.h"

namespace vl::yaml
{
	VL_MODULE_LOG("YAML");
}
