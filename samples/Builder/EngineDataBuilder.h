#pragma once
// The engine data of a built game, "Game/EngineData.vpak", which the engine
// reads while it loads: a compressed engine stream with (in a debug stream)
// the number of engine extensions as a check value, then every extension's
// part in registration order (the layout EngineIO::LoadBinary reads).

#include "sdk/System/StringView.h"

namespace vl::core
{
	class EngineIO;
}

namespace vl::sample
{
	// Writes the parts of the reader's extensions to the file at `path`.
	// Throws what the extensions and the file layer throw.
	void writeEngineData(const core::EngineIO& engineIO, sys::WStringView path, bool debug);
}
