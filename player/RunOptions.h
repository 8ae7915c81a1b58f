#pragma once
// The player's options for tests and continuous integration. They are taken
// off the command line before the project lookup reads it, so the lookup
// sees the one argument it expects ("FROM_SOLUTION" or a folder):
//
//     --frames N      run N frames, then quit through the state machine
//                     (full teardown, exit code 0)
//     --fixed-step    the loop's clock advances by exactly one time step per
//                     frame instead of following real time, so a run does the
//                     same ticks on every machine
//
// RunControl applies them to the running engine.

#include "engine/Api/BaseEngine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl::player
{
	struct RunOptions
	{
		// No limit when empty.
		std::optional<std::uint32_t> frames;
		bool fixedStep = false;
	};

	struct ParsedCommandLine
	{
		RunOptions options;
		// The program and the arguments that are no options, in order.
		std::vector<std::string> arguments;
		// Why the command line was refused; empty when it was not.
		std::string error;
	};

	// argv[0] is kept as the first argument. A frame count must be a whole
	// number from 1 to 4294967295.
	ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

	class RunControl
	{
	public:
		explicit RunControl(const RunOptions& options) noexcept : m_options(options) {}
		RunControl(const RunControl&) = delete;
		RunControl& operator=(const RunControl&) = delete;

		// Gives the engine the fixed clock when the options ask for it. The
		// control must outlive the engine's loop.
		void Attach(api::BaseEngine& engine);
		// Once per frame, from the main state's per-frame run: moves the fixed
		// clock one time step on; true once the frame limit is reached.
		bool OnFrame();

		double Now() const noexcept { return m_now; }

	private:
		RunOptions m_options;
		api::BaseEngine* m_pEngine = nullptr;
		// Seconds of the fixed clock.
		double m_now = 0.0;
		std::uint32_t m_frames = 0;
	};
}
