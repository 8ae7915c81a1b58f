#pragma once
// The log front end of the script area ("EVENT").

#include "engine/System/ModuleLog.h"

namespace vl::event
{
	VL_MODULE_LOG("EVENT");
}
