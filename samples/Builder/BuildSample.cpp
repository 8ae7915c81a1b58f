// vl_build_sample: writes the built form of a text project.
//
//     vl_build_sample PROJECT_FOLDER [--debug]
//
// PROJECT_FOLDER holds the project's ".vproject" document; the ".vlgame"
// file, "Game/Data.vpak", the scene packages and the engine data
// "Game/EngineData.vpak" are written beside it. --debug writes streams with
// debug information, which the reader checks step by step.

#include "samples/Builder/BuildContext.h"
#include "samples/Builder/EngineDataBuilder.h"
#include "samples/Builder/ProjectBuilder.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"

#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv)
{
	const bool debug = argc == 3 && std::string_view(argv[2]) == "--debug";
	if (argc < 2 || argc > 3 || (argc == 3 && !debug))
	{
		std::fprintf(stderr, "usage: vl_build_sample PROJECT_FOLDER [--debug]\n");
		return 2;
	}
	try
	{
		const vl::sample::BuildContext context;
		const std::u16string written = vl::sample::buildProject(vl::file::fromSystemPath(argv[1]), context.GetContext(), debug);
		const std::u16string engineData = vl::file::getDirectory(written).ToString() + u"/Game/EngineData.vpak";
		vl::sample::writeEngineData(context.GetEngineIO(), engineData, debug);
		std::printf("Wrote '%s'.\n", vl::file::toSystemPath(written).c_str());
		return 0;
	}
	catch (const std::exception& error)
	{
		std::fprintf(stderr, "vl_build_sample: %s\n", error.what());
		return 1;
	}
}
