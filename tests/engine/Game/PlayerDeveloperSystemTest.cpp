// The developer player system. (The suites of this program share the
// process-wide type indices; this file's name sorts after those of the suites
// that expect to register the first game extension types.)

#include "engine/Game/DeveloperPlayerSystem.h"

#include "engine/Core/MessageHandler.h"
#include "engine/Core/Messages.h"
#include "engine/Core/Variable.h"
#include "engine/Game/SaveStateGameSystem.h"
#include "engine/Input/Context.h"
#include "engine/Input/MessageHandler.h"
#include "engine/Input/Module.h"
#include "sdk/File/MappedFile.h"
#include "tests/engine/Api/EngineTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PlayerGameFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

using namespace vl;
using game::DeveloperPlayerSystem;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace
{
	// Windows virtual-key codes, as the window's key messages carry them.
	namespace vk
	{
		constexpr std::uint16_t Tab = 0x09;
		constexpr std::uint16_t Ctrl = 0x11;
		constexpr std::uint16_t Alt = 0x12;
		constexpr std::uint16_t Pause = 0x13;
		constexpr std::uint16_t D = 'D';
		constexpr std::uint16_t N = 'N';
		constexpr std::uint16_t F4 = 0x73;
		constexpr std::uint16_t F5 = 0x74;
		constexpr std::uint16_t Step = 0xDC;
	}

	// A started game in the player with the developer system, fed with key
	// messages through the input area's message handler.
	class DeveloperPlayerSystemTest : public ::testing::Test
	{
	protected:
		DeveloperPlayerSystemTest()
		{
			file::MappedFile::SetRetryDelay(std::chrono::milliseconds(0));
			m_context.engine = m_engine.get();
			m_context.input = &m_inputContext;
			m_messages.RegisterUserMessageHandler(sys::makePointer<input::MessageHandler>(m_input));
			m_game.CreatePlayer<DeveloperPlayerSystem>();
			m_game.Start();
		}
		~DeveloperPlayerSystemTest() override { file::MappedFile::SetRetryDelay(s_retryDelay); }

		// One frame in which the keys go down together; they go up after it.
		void Press(std::initializer_list<std::uint16_t> keys)
		{
			for (const std::uint16_t key : keys)
				m_messages.Send(core::KeyDownMsg(key, false));
			m_input.Distribute();
			for (const std::uint16_t key : keys)
				m_messages.Send(core::KeyUpMsg(key));
		}
		void Hold(std::uint16_t key) { m_messages.Send(core::KeyDownMsg(key, false)); }
		void Release(std::uint16_t key) { m_messages.Send(core::KeyUpMsg(key)); }

		DeveloperPlayerSystem& System() const { return DeveloperPlayerSystem::Get(m_game.Runtime()); }
		fs::path QuickSave() const { return m_game.SaveFolder() / "System" / "Quicksave.vsave2"; }
		Lines Shown() const { return m_log.Messages("GFX"); }

		static inline const std::chrono::milliseconds s_retryDelay = file::MappedFile::GetRetryDelay();
		test::TempDir m_folder;
		test::EnginePointer m_engine = test::createEngine();
		input::Module m_input;
		input::Context m_inputContext{m_input};
		core::MessageHandler m_messages;
		core::BaseContext m_context;
		test::PlayerGame m_game{m_folder.Path(), m_context};
		test::LogCapture m_log;
	};

	TEST_F(DeveloperPlayerSystemTest, CtrlAltDSwitchesDeveloperModeAndNothingElseDoes)
	{
		EXPECT_FALSE(System().IsDeveloperModeActive());
		Press({vk::D});
		Press({vk::Ctrl, vk::D});
		Press({vk::Alt, vk::D});
		EXPECT_FALSE(System().IsDeveloperModeActive());
		EXPECT_TRUE(Shown().empty());

		Press({vk::Ctrl, vk::Alt, vk::D});
		EXPECT_TRUE(System().IsDeveloperModeActive());
		Press({vk::Ctrl, vk::Alt, vk::D});
		EXPECT_FALSE(System().IsDeveloperModeActive());
		EXPECT_EQ(Shown(), (Lines{"Info: Developer-Mode enabled!.", "Info: Developer-Mode disabled!."}));
	}

	TEST_F(DeveloperPlayerSystemTest, WithoutDeveloperModeTheShortcutsDoNothing)
	{
		Press({vk::F4});
		Press({vk::F5});
		Press({vk::Step});
		Hold(vk::Tab);
		m_game.Tick();
		Release(vk::Tab);
		EXPECT_FALSE(fs::exists(QuickSave()));
		EXPECT_TRUE(m_engine->IsUpdatingModule());
		EXPECT_FALSE(m_engine->IsStepping());
		EXPECT_EQ(m_engine->GetTickSpeed(), 1.0f);
		EXPECT_TRUE(Shown().empty());
	}

	TEST_F(DeveloperPlayerSystemTest, QuickSaveAndQuickLoadByKeyRestoreTheState)
	{
		Press({vk::Ctrl, vk::Alt, vk::D});
		m_game.Counter().m_count = 5;
		Press({vk::F4});
		ASSERT_TRUE(fs::is_regular_file(QuickSave()));
		// The file lies in the configuration folder's save folder.
		EXPECT_EQ(QuickSave(), m_folder.Path() / "Saved" / "Saves" / "System" / "Quicksave.vsave2");

		m_game.Counter().m_count = 9;
		Press({vk::F5});
		EXPECT_EQ(m_game.Counter().m_count, 5);

		// Both in one frame: only the save.
		m_game.Counter().m_count = 11;
		Press({vk::F4, vk::F5});
		EXPECT_EQ(m_game.Counter().m_count, 11);
		m_game.Counter().m_count = 0;
		Press({vk::F5});
		EXPECT_EQ(m_game.Counter().m_count, 11);
		EXPECT_EQ(Shown(), (Lines{"Info: Developer-Mode enabled!.", "Info: QuickSave created.", "Info: QuickSave loaded.",
							   "Info: QuickSave created.", "Info: QuickSave loaded."}));
		// The quick save is no script save.
		EXPECT_EQ(m_game.Saves().GetLastSave(), sys::WStringView());
	}

	TEST_F(DeveloperPlayerSystemTest, QuickLoadConfirmsOnlyASuccessfulLoad)
	{
		Press({vk::Ctrl, vk::Alt, vk::D});
		m_game.Counter().m_count = 3;
		Press({vk::F5});
		EXPECT_EQ(m_game.Counter().m_count, 3);
		EXPECT_EQ(Shown(), (Lines{"Info: Developer-Mode enabled!."}));
		EXPECT_TRUE(m_log.Contains("GAME Error: Failed to load savegame 'System\\Quicksave.vsave2': "));
	}

	TEST_F(DeveloperPlayerSystemTest, RefusedOrFailedQuickSavesAreShownAndTheGameGoesOn)
	{
		Press({vk::Ctrl, vk::Alt, vk::D});
		struct Busy
		{
			sys::WStringView Reason() const { return u"a cutscene runs"; }
		} busy;
		m_game.Saves().SetSaveCheck(core::bind<&Busy::Reason>(&busy));
		Press({vk::F4});
		EXPECT_FALSE(fs::exists(QuickSave().parent_path()));

		// A folder in the file's place makes the write fail.
		m_game.Saves().SetSaveCheck({});
		fs::create_directories(QuickSave());
		Press({vk::F4});
		const Lines shown = Shown();
		ASSERT_EQ(shown.size(), 3u);
		EXPECT_EQ(shown[1], "Info: Can't save right now: a cutscene runs");
		EXPECT_EQ(shown[2].rfind("Info: Failed to create QuickSave: ", 0), 0u) << shown[2];
		EXPECT_TRUE(fs::is_directory(QuickSave()));
	}

	TEST_F(DeveloperPlayerSystemTest, StepKeyPausesAndStepsAndOnlyTheAttributeResumesWhenLeaving)
	{
		// What the engine tells its listeners about module update.
		struct Recorder
		{
			void OnAllow(core::AllowModuleUpdateMsg message) { values.push_back(message.allowed); }
			std::vector<bool> values;
		} recorder;
		core::MessageHandler& handler = api::EngineTestAccess::GetMessageHandler(*m_engine);
		core::AllowModuleUpdateMsg::Register(core::MessageRegisterContext(handler), core::bind<&Recorder::OnAllow>(&recorder));
		recorder.values.clear();

		Press({vk::Ctrl, vk::Alt, vk::D});
		Press({vk::Step});
		EXPECT_TRUE(m_engine->IsStepping());
		Press({vk::Pause});
		EXPECT_EQ(recorder.values, (std::vector<bool>{false, true}));

		// Leaving by the key combination keeps the loop paused ...
		Press({vk::Step});
		Press({vk::Ctrl, vk::Alt, vk::D});
		EXPECT_FALSE(System().IsDeveloperModeActive());
		Press({vk::Pause});
		EXPECT_EQ(recorder.values, (std::vector<bool>{false, true, false}));
		// ... leaving through the attribute resumes it at normal speed.
		m_engine->SetTickSpeed(4.0f);
		for (const auto& entry : DeveloperPlayerSystem::GetStaticDeclaration().GetEntries())
			if (entry.GetName() == sys::WStringView(u"DeveloperMode"))
				entry.SetValue(System(), core::Variable::FromValue(false));
		EXPECT_EQ(recorder.values, (std::vector<bool>{false, true, false, true}));
		EXPECT_EQ(m_engine->GetTickSpeed(), 1.0f);
		core::AllowModuleUpdateMsg::Unregister(handler, core::bind<&Recorder::OnAllow>(&recorder));
	}

	TEST_F(DeveloperPlayerSystemTest, TabFastForwardsWhileHeldAndNormalSpeedFollows)
	{
		Press({vk::Ctrl, vk::Alt, vk::D});
		// Before any fast-forward a tick leaves the speed alone; Ctrl+Alt+N restores it.
		m_engine->SetTickSpeed(2.0f);
		m_game.Tick();
		EXPECT_EQ(m_engine->GetTickSpeed(), 2.0f);
		for (const std::uint16_t key : {vk::Ctrl, vk::Alt, vk::N})
			Hold(key);
		m_game.Tick();
		EXPECT_EQ(m_engine->GetTickSpeed(), 1.0f);
		for (const std::uint16_t key : {vk::N, vk::Alt, vk::Ctrl})
			Release(key);

		Hold(vk::Tab);
		m_game.Tick();
		m_game.Tick();
		EXPECT_EQ(m_engine->GetTickSpeed(), 16.0f);
		Release(vk::Tab);
		m_game.Tick();
		EXPECT_EQ(m_engine->GetTickSpeed(), 1.0f);
		// From now on every tick in developer mode returns to normal speed.
		m_engine->SetTickSpeed(3.0f);
		m_engine->SetUnlimitedUpdate(true);
		m_game.Tick();
		EXPECT_EQ(m_engine->GetTickSpeed(), 1.0f);
		m_engine->SetUnlimitedUpdate(false);
	}
}
