#pragma once
// The log front end of the engine object and its render back end ("API").

#include "engine/System/ModuleLog.h"

namespace vl::api
{
	VL_MODULE_LOG("API");
}
