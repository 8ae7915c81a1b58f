// Start-up of the player against a bare SDL2 program, whole processes: the
// player runs one headless frame of the sample Orchard (its first scene
// start logs the sample's first script line with its script trace), the
// baseline opens the same offscreen window and starts its joystick subsystem
// (bench/bare_sdl_window.cpp). The two run in pairs, alternating which goes
// first, so that the load of a shared machine falls on both alike; the
// figures are the medians of the pairs' wall and CPU (user + system) times
// and their ratios.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
	struct Run
	{
		double wallMs = 0.0;
		double cpuMs = 0.0;
		bool succeeded = false;
	};

	double milliseconds(const timeval& time)
	{
		return time.tv_sec * 1000.0 + time.tv_usec / 1000.0;
	}

	Run runProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
	{
		std::vector<char*> argv;
		argv.push_back(const_cast<char*>(program.c_str()));
		for (const std::string& argument : arguments)
			argv.push_back(const_cast<char*>(argument.c_str()));
		argv.push_back(nullptr);

		std::vector<std::string> environment = {"VL_HEADLESS=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
		for (char** variable = environ; *variable; ++variable)
			environment.emplace_back(*variable);
		std::vector<char*> envp;
		for (std::string& variable : environment)
			envp.push_back(variable.data());
		envp.push_back(nullptr);

		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

		Run run;
		const auto start = std::chrono::steady_clock::now();
		pid_t child = 0;
		const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
		posix_spawn_file_actions_destroy(&actions);
		if (spawned != 0)
			return run;
		int status = 0;
		rusage usage{};
		if (wait4(child, &status, 0, &usage) != child)
			return run;
		run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
		run.cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
		run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
		return run;
	}

	double median(std::vector<double> values)
	{
		std::sort(values.begin(), values.end());
		const std::size_t middle = values.size() / 2;
		return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
	}

	std::string readFile(const std::string& path)
	{
		std::ifstream file(path);
		std::ostringstream text;
		text << file.rdbuf();
		return text.str();
	}

	constexpr int PAIRS = 21;

	void playerAgainstBareSdl(benchmark::State& state)
	{
		const std::string sampleBin = VL_SAMPLE_BIN_FOLDER;
		std::vector<double> playerWall, playerCpu, bareWall, bareCpu;
		for (auto _ : state)
		{
			for (int pair = 0; pair < PAIRS; ++pair)
			{
				Run player;
				Run bare;
				if (pair % 2 == 0)
				{
					player = runProgram(VL_PLAYER_PROGRAM, {"--frames", "1"}, sampleBin);
					bare = runProgram(VL_BARE_SDL_PROGRAM, {}, sampleBin);
				}
				else
				{
					bare = runProgram(VL_BARE_SDL_PROGRAM, {}, sampleBin);
					player = runProgram(VL_PLAYER_PROGRAM, {"--frames", "1"}, sampleBin);
				}
				if (!player.succeeded || !bare.succeeded)
				{
					state.SkipWithError(player.succeeded ? "the bare SDL2 program failed" : "the player failed");
					return;
				}
				playerWall.push_back(player.wallMs);
				playerCpu.push_back(player.cpuMs);
				bareWall.push_back(bare.wallMs);
				bareCpu.push_back(bare.cpuMs);
			}
		}
		// The measured run must include the sample's first script line with its trace.
		const std::string log = readFile(sampleBin + "/../Logs/Output.txt");
		if (log.find("Basket: the orchard opens with 5 apples.") == std::string::npos || log.find("[JIT]") == std::string::npos)
		{
			state.SkipWithError("the player's log lacks the sample's first script line with its trace");
			return;
		}
		const double medianPlayerWall = median(playerWall);
		const double medianBareWall = median(bareWall);
		const double medianPlayerCpu = median(playerCpu);
		const double medianBareCpu = median(bareCpu);
		state.counters["player_wall_ms"] = medianPlayerWall;
		state.counters["sdl_wall_ms"] = medianBareWall;
		state.counters["wall_ratio"] = medianPlayerWall / medianBareWall;
		state.counters["player_cpu_ms"] = medianPlayerCpu;
		state.counters["sdl_cpu_ms"] = medianBareCpu;
		state.counters["cpu_ratio"] = medianPlayerCpu / medianBareCpu;
	}
}

BENCHMARK(playerAgainstBareSdl)->Iterations(1)->Unit(benchmark::kMillisecond);
