#pragma once
// The log front end of the player area and the player program ("PLAYER").

#include "engine/System/ModuleLog.h"

namespace vl::player
{
	VL_MODULE_LOG("PLAYER");
}
