// The reader of compressed packages (.vpak: the game's data, the engine's,
// each scene's and each plug-in's) on arbitrary bytes: the whole input is the
// file. Reading may fail only with FileException, and never allocates more
// than the compressed bytes can inflate to; what is read must be a stream
// whose header reads.
//
// Seeds: the built sample's packages (Game/*.vpak, Game/Scenes/*.vpak).

#include "engine/System/Compression.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	using namespace vl;
	const sys::StringView bytes(reinterpret_cast<const char*>(data), size);
	try
	{
		file::InFileStream package(bytes);
		const std::string inflated = sys::Compression::UncompressData(package);
		// At most 1032 bytes come from one compressed byte.
		if (inflated.size() > size * 1032)
			__builtin_trap();
		file::InFileStream content{sys::StringView(inflated)};
		while (content.HasData())
			(void)content.ReadByte();
	}
	catch (const file::FileException&)
	{
	}
	return 0;
}
