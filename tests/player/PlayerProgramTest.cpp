// Whole runs of the player program on copies of the built sample game.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	struct ProgramEnd
	{
		bool exited = false;
		int code = -1;
	};

	// Runs the player in the folder, headless, and waits for its end.
	ProgramEnd runPlayer(const fs::path& folder, const std::vector<std::string>& arguments)
	{
		std::vector<std::string> argv{VL_PLAYER_PROGRAM};
		argv.insert(argv.end(), arguments.begin(), arguments.end());
		const pid_t child = ::fork();
		if (child == 0)
		{
			std::vector<char*> pointers;
			for (std::string& argument : argv)
				pointers.push_back(argument.data());
			pointers.push_back(nullptr);
			::setenv("VL_HEADLESS", "1", 1);
			::setenv("SDL_VIDEODRIVER", "offscreen", 1);
			::setenv("SDL_AUDIODRIVER", "dummy", 1);
			if (::chdir(folder.c_str()) == 0)
				::execv(pointers[0], pointers.data());
			::_exit(127);
		}
		int status = 0;
		ProgramEnd end;
		if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
		{
			end.exited = true;
			end.code = WEXITSTATUS(status);
		}
		return end;
	}

	// A copy of the built sample without the logs and saves of earlier runs.
	fs::path copySample(const fs::path& target)
	{
		const fs::path game = target / "Orchard";
		fs::create_directories(target);
		fs::copy(VL_SAMPLE_GAME_DIR, game, fs::copy_options::recursive);
		for (const char* folder : {"Logs", "Saved", "Intermediate"})
			fs::remove_all(game / folder);
		return game;
	}

	// The sample's script writes its line through a script error of its start handler.
	constexpr const char* SampleScriptError = "EVENT Error: Exception while executing trigger 'EventInitTrigger':";
	constexpr const char* SampleScriptLine = "Basket: the orchard opens with 5 apples.";

	// The error lines of the log other than the sample script's own line.
	std::vector<std::string> otherErrors(const std::string& log)
	{
		std::vector<std::string> errors;
		for (std::size_t at = log.find("Error:"); at != std::string::npos; at = log.find("Error:", at + 1))
		{
			const std::size_t lineStart = log.rfind('\n', at) + 1;
			const std::string line = log.substr(lineStart, log.find('\n', at) - lineStart);
			if (line.find(SampleScriptError) == std::string::npos)
				errors.push_back(line);
		}
		return errors;
	}

	std::string readSaveGame(const fs::path& game, const std::string& name)
	{
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game / "Saved"))
			if (entry.path().filename() == name)
				return vl::test::readFileBytes(entry.path());
		return {};
	}

	// Each text on a line of its own, in this order.
	void expectInOrder(const std::string& log, const std::vector<std::string>& texts)
	{
		std::size_t at = 0;
		for (const std::string& text : texts)
		{
			const std::size_t found = log.find(text, at);
			ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n" << log;
			at = found + text.size();
		}
	}
}

TEST(PlayerProgramTest, RunsTheSampleHeadlessForTheGivenFramesAndEndsNormally)
{
	const vl::test::TempDir folder;
	const fs::path game = copySample(folder.Path());

	const ProgramEnd end = runPlayer(game / "bin", {"--frames", "300", "--fixed-step"});
	ASSERT_TRUE(end.exited);
	EXPECT_EQ(end.code, 0);

	const std::string log = vl::test::readFileBytes(game / "Logs" / "Output.txt");
	expectInOrder(log, {
		"API Info: Loading engine data.",
		"ASSET2 Info: Attempting to load asset from binary block 'Engine'.",
		"ASSET2 Info: Sucessfully loaded binary asset block 'Engine'.",
		"PLAYER Info: Loaded project-file '",
		"ASSET2 Info: Attempting to load asset from binary block 'Game'.",
		"ASSET2 Info: Loading 1 assets in block 'Game'",
		"ASSET2 Info: Sucessfully loaded binary asset block 'Game'.",
		"PLAYER Info: Loaded project 'Orchard' (version: 0.1.0, build 1). Creating player-runtime...",
		"PLAYER Info: Starting player runtime...",
		"GAME Info: Attempting to load scene 'Orchard (000000000000A11C)'.",
		"ASSET2 Info: Attempting to load asset from binary block 'Scene_000000000000A11C'.",
		"ASSET2 Info: Sucessfully loaded binary asset block 'Scene_000000000000A11C'.",
		"GAME Info: Sucessfully loaded scene 'Orchard (000000000000A11C)'.",
		"PLAYER Info: Started player runtime.",
		"API Info: Starting game loop.",
		"API Info: Game loop ended.",
	});
	EXPECT_TRUE(otherErrors(log).empty()) << log;
	// The project keeps its settings and saves in the game's own folder.
	EXPECT_TRUE(fs::is_directory(game / "Saved"));
}

TEST(PlayerProgramTest, TheSampleScriptChangesScenesSavesAndLoadsItsGame)
{
	const vl::test::TempDir folder;
	const fs::path game = copySample(folder.Path());

	const ProgramEnd end = runPlayer(game / "bin", {"--frames", "300", "--fixed-step"});
	ASSERT_TRUE(end.exited);
	EXPECT_EQ(end.code, 0);

	const std::string log = vl::test::readFileBytes(game / "Logs" / "Output.txt");
	expectInOrder(log, {
		SampleScriptError,
		SampleScriptLine,
		"GAME Info: Sucessfully loaded scene 'Cellar (000000000000CE11)'.",
		"GAME Info: Attempting to load save-game from file 'Basket.vsave2'",
		"GAME Info: Sucessfully loaded scene 'Orchard (000000000000A11C)'.",
		"API Info: Game loop ended.",
	});
	EXPECT_TRUE(otherErrors(log).empty()) << log;

	// The save holds the value the script gave its static variable before it changed it.
	const std::string saved = readSaveGame(game, "Basket.vsave2");
	ASSERT_FALSE(saved.empty()) << "no save 'Basket.vsave2' below " << (game / "Saved");
	std::size_t at = saved.find("Events:");
	for (const char* part : {"Game:", "StaticSection:", "Basket::Apples:", "Value: 5"})
	{
		ASSERT_NE(at, std::string::npos) << part << "\n" << saved;
		at = saved.find(part, at);
	}
	EXPECT_NE(at, std::string::npos) << saved;
}

TEST(PlayerProgramTest, FolderOnTheCommandLineIsSearchedForTheProject)
{
	const vl::test::TempDir folder;
	const fs::path game = copySample(folder.Path() / "Games");
	fs::create_directories(folder / "Start");

	const ProgramEnd end = runPlayer(folder / "Start", {(folder / "Games").string(), "--frames", "2"});
	ASSERT_TRUE(end.exited);
	EXPECT_EQ(end.code, 0);
	// The log opened before the state moved to the game's "bin" folder.
	const std::string log = vl::test::readFileBytes(folder / "Logs" / "Output.txt");
	expectInOrder(log, {"PLAYER Info: Loaded project-file '", "Orchard.vlgame'...", "PLAYER Info: Started player runtime."});
}

TEST(PlayerProgramTest, GameFolderWithoutProjectFileEndsThroughTheCrashHandling)
{
	const vl::test::TempDir folder;
	const fs::path game = copySample(folder.Path());
	fs::remove(game / "Orchard.vlgame");

	const ProgramEnd end = runPlayer(game / "bin", {"--frames", "2"});
	ASSERT_TRUE(end.exited);
	EXPECT_NE(end.code, 0);

	const std::string log = vl::test::readFileBytes(game / "Logs" / "Output.txt");
	expectInOrder(log, {
		"SYSTEM Error: Unhandled exception 'vl::VLRuntimeError': Failed to find project file. Game installation might be corrupted.",
		"SYSTEM Error: Caught signal 'SIGABRT'",
		"SYSTEM Error: Stack trace:",
	});
	EXPECT_EQ(log.find("Starting player runtime..."), std::string::npos) << log;
}

TEST(PlayerProgramTest, RefusesAnInvalidFrameCount)
{
	const vl::test::TempDir folder;
	const ProgramEnd end = runPlayer(folder.Path(), {"--frames", "many"});
	ASSERT_TRUE(end.exited);
	EXPECT_EQ(end.code, 2);
}
