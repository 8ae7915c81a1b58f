#pragma once
// The log front end of the game area ("GAME").

#include "engine/System/ModuleLog.h"

namespace vl::game
{
	VL_MODULE_LOG("GAME");
}
