// The player program: runs the built game it finds (see MainState.h) on the
// engine until the engine's loop ends.
//
//     "Corvalane Player" [FROM_SOLUTION | GAME_FOLDER] [--frames N] [--fixed-step]
//
// The options are described in RunOptions.h.

#include "engine/Api/BaseEngine.h"
#include "engine/System/CrashHandler.h"
#include "platform/window/Instance.h"
#include "player/MainState.h"
#include "player/RunOptions.h"
#include "sdk/System/CommandLine.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace
{
	// An exception that leaves the engine is logged and saved as a crash log,
	// then passed on to the process's crash handling unchanged; the engine
	// is then not deleted.
	void runPlayer(vl::platform::InstanceHandle instance)
	{
		try
		{
			vl::api::BaseEngine& engine = vl::api::createEngine(instance, false);
			engine.Run<vl::player::MainState>();
			delete &engine;
		}
		catch (const std::exception& exception)
		{
			vl::sys::customCrashHandler(exception);
			throw;
		}
	}
}

int main(int argc, char** argv)
{
	const vl::player::ParsedCommandLine commandLine = vl::player::parseCommandLine(argc, argv);
	if (!commandLine.error.empty())
	{
		std::fprintf(stderr, "Corvalane Player: %s\n", commandLine.error.c_str());
		return 2;
	}
	std::vector<const char*> arguments;
	for (const std::string& argument : commandLine.arguments)
		arguments.push_back(argument.c_str());
	vl::sys::setCommandLineArguments(static_cast<int>(arguments.size()), arguments.data());

	vl::player::RunControl control(commandLine.options);
	vl::player::MainState::SetRunControl(&control);
	// What leaves runPlayer ends the process through the crash handling the
	// engine installed when it was made (std::terminate, then the signal handler).
	runPlayer(vl::platform::Instance::GetCurrent());
	return 0;
}
