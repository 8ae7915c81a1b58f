#pragma once
// Writes the built form of a text project, the form the player reads:
//
//     NAME.vlgame        beside the project document
//     Game/Data.vpak     the extensions' settings and data, compressed
//     Game/Plugins/      one data file per plug-in
//     Game/Scenes/       one package per scene (UID.vpak)
//
// (the layouts are those GameIO::LoadBinary reads). The extensions' own
// binary save hooks write their data; the attributes are written in their
// typed binary form.

#include "sdk/System/StringView.h"

#include <string>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::game
{
	class Game;
}

namespace vl::sample
{
	// Loads the project whose ".vproject" document lies in the folder and
	// writes its built form beside it. Returns the path of the ".vlgame" file.
	// Throws what loading or writing throws.
	std::u16string buildProject(sys::WStringView projectFolder, const core::BaseContext& context, bool debug);

	// Writes the built form of a loaded game into its project folder. The
	// context's game services are those the game was loaded with.
	std::u16string writeBuiltGame(const game::Game& game, const core::BaseContext& context, bool debug);
}
