#pragma once
// The game's script block "Game" as the built game carries it: the script
// classes of the sample with their static trigger handlers compiled by the
// engine's unit compile driver, in the block layout RuntimeBlock::LoadBinary
// reads.
//
// The class document holds the class's variables; the editor that would
// turn its graphs into linked commands does not exist here, so the handler
// graphs of the sample's class "Basket" are built from commands in code:
// the engine's own nodes ("Throw", "ActivateScene", "SaveGameDirect",
// "LoadGame") and a few builder nodes that read, write and test the class's
// static words (the script area's static getter and setter nodes do not
// compile on a static section yet).

namespace vl::core
{
	struct BaseContext;
}

namespace vl::file
{
	class OutFileStream;
}

namespace vl::event
{
	class GameExtension;
}

namespace vl::sample
{
	// Registers the scene and save-game functions that the handlers call,
	// unless the registry holds them.
	void registerScriptBuildNodes();

	// Writes the block of the extension's game: the class "Basket" when the
	// game's assets hold it, else a block without classes (no static data,
	// four empty entry frames).
	void writeGameScriptBlock(file::OutFileStream& stream, const event::GameExtension& extension, const core::BaseContext& context);
}
