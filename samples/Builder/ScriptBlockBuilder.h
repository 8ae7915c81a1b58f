#pragma once
// The game's script block "Game" as the built game carries it: the sample's
// script class with its static trigger handlers compiled from the graphs of
// its class document (the engine's link and compile step over the class the
// asset system loaded), in the block layout RuntimeBlock::LoadBinary reads.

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
	// Registers the scene and save-game functions that the class's graphs
	// use, unless the registry holds them. Their nodes are created by name
	// when the class's graphs are read, so this runs before the project loads.
	void registerScriptBuildNodes();

	// Writes the block of the extension's game: the class "Basket" when the
	// game's assets hold it, else a block without classes (no static data,
	// four empty entry frames). A class whose graphs do not compile throws.
	void writeGameScriptBlock(file::OutFileStream& stream, const event::GameExtension& extension);
}
