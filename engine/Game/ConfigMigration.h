#pragma once
// Moving settings between the two configuration folders of a game: the
// Documents folder in use and the game's own "Saved" folder left from an
// earlier start. The configuration folder check asks the player and hands
// the answer here.

#include "sdk/System/StringView.h"

namespace vl::game::impl
{
	// Yes: the game folder's settings replace those in the configuration
	// folder (kept first as "<configuration folder>.old"), then the game
	// folder goes. No: the game folder is kept as "Saved.old" beside it, then
	// it goes. Cancel: nothing changes. A failed copy or deletion is logged
	// and shown; the start goes on. The answer is a platform button id.
	void applyConfigMigration(int answer, sys::WStringView gameConfigPath, sys::WStringView configPath);
}
