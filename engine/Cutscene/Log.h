#pragma once
// The log front end of the cutscene area ("CUTSCENE").

#include "engine/System/ModuleLog.h"

namespace vl::cutscene
{
	VL_MODULE_LOG("CUTSCENE");
}
