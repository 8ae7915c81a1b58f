// Whole runs of the player program on copies of the built sample game.

#include "engine/System/Compression.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/SystemPath.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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
			// A game that falls back to the Documents folder would save there.
			::setenv("HOME", folder.parent_path().parent_path().c_str(), 1);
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

namespace
{
	std::string withWord(std::string bytes, std::size_t offset, std::uint32_t word)
	{
		std::memcpy(bytes.data() + offset, &word, sizeof(word));
		return bytes;
	}

	// The inflated content of a package, changed, packed again.
	void repack(const fs::path& package, const std::function<void(std::string&)>& change)
	{
		const std::u16string path = vl::file::fromFsPath(package);
		std::string content(vl::sys::Compression::UncompressBinaryFile(path).GetBytes());
		change(content);
		vl::sys::Compression::Compress(vl::sys::StringView(content), path, false);
	}

	// The plain built data holds the scene count right before the first
	// scene's UID (the sample's scenes are Orchard 0xA11C and Cellar 0xCE11).
	void setSceneCount(std::string& content, std::uint32_t count)
	{
		std::size_t first = std::string::npos;
		for (const std::uint64_t uid : {std::uint64_t(0xA11C), std::uint64_t(0xCE11)})
			first = std::min(first, content.find(std::string(reinterpret_cast<const char*>(&uid), sizeof(uid))));
		ASSERT_NE(first, std::string::npos);
		ASSERT_GE(first, 4u);
		content = withWord(content, first - 4, count);
	}

	struct Damage
	{
		const char* name;
		std::function<void(const fs::path& game)> apply;
		// The file named in the refusal, and what is wrong with it.
		const char* file;
		const char* reason;
	};
}

// Damaged copies of the built sample, one file at a time: the player refuses
// each at start with a message that names the file and the damage, and ends
// through its crash handling (its log lines), never by a raw signal, and it
// writes no save anywhere.
TEST(PlayerProgramTest, DamagedGameDataIsRefusedNamingTheFile)
{
	const auto cutFile = [](const char* relative, double part)
	{
		return [relative, part](const fs::path& game)
		{
			const std::string bytes = vl::test::readFileBytes(game / relative);
			vl::test::writeFileBytes(game / relative, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * part)));
		};
	};
	const auto patchFile = [](const char* relative, std::size_t offset, std::uint32_t word)
	{
		return [relative, offset, word](const fs::path& game)
		{ vl::test::writeFileBytes(game / relative, withWord(vl::test::readFileBytes(game / relative), offset, word)); };
	};
	const std::vector<Damage> damages = {
		{"project file cut in half", cutFile("Orchard.vlgame", 0.5), "Orchard.vlgame", "Unexpected end of data"},
		{"project file cut to its header",
			[](const fs::path& game) { vl::test::writeFileBytes(game / "Orchard.vlgame", vl::test::readFileBytes(game / "Orchard.vlgame").substr(0, 9)); },
			"Orchard.vlgame", "Unexpected end of data"},
		{"project name of 0xFFFFFFFF characters",
			[](const fs::path& game)
			{
				// After the header and the skipped text.
				const std::string bytes = vl::test::readFileBytes(game / "Orchard.vlgame");
				std::uint32_t skipped = 0;
				std::memcpy(&skipped, bytes.data() + 9, sizeof(skipped));
				vl::test::writeFileBytes(game / "Orchard.vlgame", withWord(bytes, 13 + skipped, 0xFFFFFFFF));
			},
			"Orchard.vlgame", "Unexpected end of data: 8589934590 bytes wanted"},
		{"data package of 4 GiB", patchFile("Game/Data.vpak", 9, 0xFFFFFFFF), "Data.vpak", "a stored size of 4294967295 bytes cannot come from"},
		{"data package cut", cutFile("Game/Data.vpak", 0.7), "Data.vpak", "Unexpected end of data"},
		{"scene count of 0xFFFFFFFF", [](const fs::path& game) { repack(game / "Game" / "Data.vpak", [](std::string& data) { setSceneCount(data, 0xFFFFFFFF); }); },
			"Data.vpak", "Invalid count 4294967295"},
		{"engine data cut", cutFile("Game/EngineData.vpak", 0.6), "EngineData.vpak", "Unexpected end of data"},
		{"scene package cut", cutFile("Game/Scenes/000000000000A11C.vpak", 0.6), "000000000000A11C.vpak", "Unexpected end of data"},
	};
	for (const Damage& damage : damages)
	{
		SCOPED_TRACE(damage.name);
		const vl::test::TempDir folder;
		const fs::path game = copySample(folder.Path());
		damage.apply(game);

		const ProgramEnd end = runPlayer(game / "bin", {"--frames", "30", "--fixed-step"});
		ASSERT_TRUE(end.exited) << "ended by a signal the crash handling did not take";
		EXPECT_EQ(end.code, SIGABRT);
		const std::string log = vl::test::readFileBytes(game / "Logs" / "Output.txt");
		const std::size_t refusal = log.find("Failed to read file '");
		ASSERT_NE(refusal, std::string::npos) << log;
		const std::string line = log.substr(refusal, log.find('\n', refusal) - refusal);
		EXPECT_NE(line.find(std::string(damage.file) + "': "), std::string::npos) << line;
		EXPECT_NE(line.find(damage.reason), std::string::npos) << line;
		EXPECT_NE(log.find("SYSTEM Error: Caught signal 'SIGABRT'"), std::string::npos) << log;
		EXPECT_FALSE(fs::exists(folder / "Documents")) << log;
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.Path()))
			EXPECT_NE(entry.path().extension(), ".vsave2") << entry.path();
	}
}

TEST(PlayerProgramTest, RefusesAnInvalidFrameCount)
{
	const vl::test::TempDir folder;
	const ProgramEnd end = runPlayer(folder.Path(), {"--frames", "many"});
	ASSERT_TRUE(end.exited);
	EXPECT_EQ(end.code, 2);
}
