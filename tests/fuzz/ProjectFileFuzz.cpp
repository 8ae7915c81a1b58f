// The reader of the built project file (NAME.vlgame) on arbitrary bytes: the
// whole input is the file. Reading may fail only with FileException; a file
// that reads has a name and nothing after its settings.
//
// Seed: the built sample's Orchard.vlgame.

#include "engine/Game/ProjectFile.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	using namespace vl;
	try
	{
		file::InFileStream stream(sys::StringView(reinterpret_cast<const char*>(data), size));
		const game::BuiltProjectFile project = game::readBuiltProjectFile(stream);
		if (project.name.empty() || stream.HasData())
			__builtin_trap();
	}
	catch (const file::FileException&)
	{
	}
	return 0;
}
