#pragma once
// The script functions of the "Application\System" category: seeding the
// random generator and drawing random ints, floats, booleans and chances.
// The engine's set-up registers them once, after every package's script
// registrations.

namespace vl::sys
{
	void registerSystemScriptFunctions();
}
