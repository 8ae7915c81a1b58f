#include "player/MainState.h"

#include "engine/Api/BaseEngine.h"
#include "engine/Core/BaseContext.h"
#include "platform/window/Instance.h"
#include "player/RunOptions.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/CommandLine.h"
#include "sdk/System/Exception.h"
#include "sdk/System/MessagePump.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vl;
namespace fs = std::filesystem;

namespace
{
	// One engine for the suite: the state only asks it to keep updating.
	class MainStateTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { s_pEngine = &api::createEngine(platform::Instance::GetCurrent(), false); }
		static void TearDownTestSuite()
		{
			delete s_pEngine;
			// Deleting the main window posted a quit message.
			sys::pumpMessages();
		}

		void SetUp() override
		{
			fs::create_directories(m_root / "Game" / "Orchard" / "bin");
			test::writeFileBytes(m_root / "Game" / "Orchard" / "Orchard.vlgame", "");
			fs::create_directories(m_root / "Elsewhere");
		}
		void TearDown() override { setArguments({}); }

		static void setArguments(std::vector<std::string> arguments)
		{
			arguments.insert(arguments.begin(), "Corvalane Player");
			std::vector<const char*> pointers;
			for (const std::string& argument : arguments)
				pointers.push_back(argument.c_str());
			sys::setCommandLineArguments(static_cast<int>(pointers.size()), pointers.data());
		}

		// The working directory a new state leaves behind when made in `start`.
		fs::path directoryAfterConstruction(const fs::path& start)
		{
			const file::WorkingDirectory entered(file::fromFsPath(start), true);
			const player::MainState state(m_context, *s_pEngine);
			return fs::current_path();
		}

		static inline api::BaseEngine* s_pEngine = nullptr;
		core::BaseContext m_context;
		test::TempDir m_root;
	};
}

TEST_F(MainStateTest, ConstructionEntersTheBinFolderOfTheGameItFinds)
{
	const fs::path game = m_root / "Game" / "Orchard";
	// From the game root itself.
	setArguments({});
	EXPECT_EQ(directoryAfterConstruction(game), game / "bin");
	// From its "bin" folder nothing is found; the state's Init looks one folder up.
	EXPECT_EQ(directoryAfterConstruction(game / "bin"), game / "bin");
	// A folder named on the command line is searched with its sub-folders.
	setArguments({(m_root / "Game").string()});
	EXPECT_EQ(directoryAfterConstruction(m_root / "Elsewhere"), game / "bin");
	// Without a find the directory stays.
	setArguments({(m_root / "Elsewhere").string()});
	EXPECT_EQ(directoryAfterConstruction(m_root / "Elsewhere"), m_root / "Elsewhere");
}

TEST_F(MainStateTest, GameWithoutBinFolderFailsWithTheFolderAndTheReason)
{
	fs::remove(m_root / "Game" / "Orchard" / "bin");
	setArguments({(m_root / "Game").string()});
	const file::WorkingDirectory entered(file::fromFsPath(m_root / "Elsewhere"), true);
	try
	{
		const player::MainState state(m_context, *s_pEngine);
		ADD_FAILURE() << "a missing bin folder was entered";
	}
	catch (const VLRuntimeError& error)
	{
		const std::string message = error.what();
		EXPECT_EQ(message.rfind("Failed to set current working directory to '", 0), 0u) << message;
		EXPECT_NE(message.find("bin"), std::string::npos) << message;
		EXPECT_NE(message.find("': No such file or directory"), std::string::npos) << message;
	}
	EXPECT_EQ(fs::current_path(), m_root / "Elsewhere");
}

TEST_F(MainStateTest, InitWithoutProjectFileInTheGameRootFails)
{
	fs::create_directories(m_root / "Empty" / "bin");
	const file::WorkingDirectory entered(file::fromFsPath(m_root / "Empty" / "bin"), true);
	player::MainState state(m_context, *s_pEngine);
	try
	{
		state.Init();
		ADD_FAILURE() << "Init found a project file";
	}
	catch (const VLRuntimeError& error)
	{
		EXPECT_STREQ(error.what(), "Failed to find project file. Game installation might be corrupted.");
	}
}

TEST_F(MainStateTest, FixedClockAdvancesByTheEnginesTimeStep)
{
	player::RunControl control(player::RunOptions{2u, true});
	control.Attach(*s_pEngine);
	s_pEngine->SetTimeStep(0.05f);
	EXPECT_FALSE(control.OnFrame());
	EXPECT_DOUBLE_EQ(control.Now(), static_cast<double>(0.05f));
	EXPECT_TRUE(control.OnFrame());
	EXPECT_DOUBLE_EQ(control.Now(), 2.0 * static_cast<double>(0.05f));
	s_pEngine->SetTimeStep(1.0f / 60.0f);
	s_pEngine->SetLoopClock({});
}
