#pragma once
// The built project file (NAME.vlgame), a binary file holding a skipped
// narrow string, the game's name (wide string) and whether the game keeps
// its settings and saves in its own folder (bool).

#include "sdk/System/StringView.h"

#include <string>

namespace vl::file
{
	class InFileStream;
}

namespace vl::game
{
	struct BuiltProjectFile
	{
		std::u16string name;
		bool preferGameFolder = false;
	};

	// Reads the settings from the stream, which must hold exactly them.
	// Throws FileException for a damaged or cut file, for bytes after the
	// settings (a damaged length read a wrong name) and for an empty name.
	BuiltProjectFile readBuiltProjectFile(file::InFileStream& stream);
	// The same from the file; the message names it.
	BuiltProjectFile readBuiltProjectFile(sys::WStringView path);
}
