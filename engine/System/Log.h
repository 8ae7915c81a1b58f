#pragma once
// The log front end of the engine's system services ("SYSTEM").

#include "engine/System/ModuleLog.h"

namespace vl::sys
{
	VL_MODULE_LOG("SYSTEM");
}
