#pragma once
// The log front end of the entity area ("ENTITY").

#include "engine/System/ModuleLog.h"

namespace vl::ecs
{
	VL_MODULE_LOG("ENTITY");
}
