#include "tests/engine/Event/Binding/BindRunSupport.h"
#include "engine/Player/BugReporterPlayerSystem.h"

#include "engine/Core/BaseContext.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Gfx/Context.h"
#include "engine/Gfx/DebugPrintPlayerSystem.h"
#include "engine/Gfx/LoadContext.h"
#include "engine/Gfx/Screen.h"
#include "engine/Gui/BaseButton.h"
#include "engine/Gui/Context.h"
#include "engine/Gui/Layout.h"
#include "engine/Gui/Module.h"
#include "engine/Gui/Renderer.h"
#include "engine/Render/Context.h"
#include "engine/Render/PlayerSystem.h"
#include "engine/Render/Renderer.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/WorkingDirectory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PlayerGameFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vl;
using player::BugReporterPlayerSystem;
using Files = std::vector<std::string>;
namespace fs = std::filesystem;

namespace
{
	// A back end whose frames are 4 by 3 pixels.
	class SmallRenderer final : public render::Renderer
	{
	public:
		void BeginFrame(double) override {}
		void Present() override {}
		math::Vector2<int> GetScreenSize() const override { return {4, 3}; }
	};

	Files filesIn(const fs::path& folder)
	{
		Files names;
		for (const fs::directory_entry& entry : fs::directory_iterator(folder))
			names.push_back(entry.path().filename().string());
		std::sort(names.begin(), names.end());
		return names;
	}

	// The lines of the stand-in reporter's record, once it is there.
	std::vector<std::string> waitForReporter(const fs::path& folder)
	{
		const fs::path record = folder / "Reporter.txt";
		for (int i = 0; i < 500 && !fs::exists(record); ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		std::vector<std::string> lines;
		std::ifstream in(record);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}

	// A game whose folder path is longer than 255 characters, run from its
	// "Game" folder like the player runs it, with a GUI of one 800 by 600
	// main widget and a 1920 by 1080 screen.
	class BugReporterPlayerSystemTest : public ::testing::Test
	{
	protected:
		BugReporterPlayerSystemTest()
		{
			fs::create_directories(m_gameFolder / "Game");
			m_inGame.emplace(file::fromFsPath(m_gameFolder / "Game"), true);
			m_gui.AddMainWindget(math::Rect<int>(0, 0, 800, 600));
			m_context.gui = &m_guiContext;
			m_context.gfx = &m_gfxContext;
			m_context.render = &m_renderContext;
		}

		void InstallReporter()
		{
			fs::create_directories(m_gameFolder / "bin" / "CrashReporter");
			fs::copy_file(VL_BUG_REPORTER_STUB, m_gameFolder / "bin" / "CrashReporter" / "Corvalane Bug Reporter");
		}

		// The player runtime with the bug reporter and the systems it uses,
		// started in the game's "Game" folder; the log is captured from then on.
		void StartPlayer()
		{
			m_game.CreatePlayer<gfx::DebugPrintPlayerSystem, render::PlayerSystem, BugReporterPlayerSystem>();
			m_game.Start();
			m_log.emplace();
		}

		BugReporterPlayerSystem& System() const { return BugReporterPlayerSystem::Get(m_game.Runtime()); }
		gfx::DebugPrintPlayerSystem& DebugPrint() const { return gfx::DebugPrintPlayerSystem::Get(m_game.Runtime()); }
		gui::BaseButton& Button(std::size_t index) const
		{
			return static_cast<gui::BaseButton&>(*m_gui.GetMainWidgets()[0]->GetChildren()[static_cast<std::uint16_t>(index)]);
		}
		gui::BaseButton& BugButton() const { return Button(0); }
		gui::BaseButton& ToggleButton() const { return Button(1); }

		// Ctrl+B, or Ctrl+Alt+B, as the GUI's key handling passes them on.
		void Shortcut(bool alt)
		{
			m_gui.SetComboKeyState(gui::ComboKeyIds::Ctrl, true);
			m_gui.SetComboKeyState(gui::ComboKeyIds::Alt, alt);
			m_gui.OnShortcut(u'B');
			m_gui.ClearComboKeys();
		}

		fs::path Reports() const { return m_gameFolder / "BugReports"; }
		std::vector<fs::path> ReportFolders() const
		{
			std::vector<fs::path> folders;
			if (fs::exists(Reports()))
				for (const fs::directory_entry& entry : fs::directory_iterator(Reports()))
					folders.push_back(entry.path());
			return folders;
		}
		fs::path ConfigFolder() const { return m_gameFolder / "Saved"; }

		test::TempDir m_root;
		const fs::path m_gameFolder = m_root.Path() / std::string(120, 'g') / std::string(120, 'h') / "Orsolund";
		gui::Module m_gui;
		gui::Renderer m_guiRenderer;
		gui::Context m_guiContext{m_gui, &m_guiRenderer};
		gfx::LoadContext m_loadContext;
		gfx::Screen m_screen{gfx::Screen::VideoModes{gfx::VideoMode{1920, 1080, 16.0f / 9.0f}}, {}};
		gfx::Context m_gfxContext{m_loadContext, &m_screen};
		SmallRenderer m_renderer;
		render::Context m_renderContext{m_renderer};
		core::BaseContext m_context;
		test::PlayerGame m_game{m_gameFolder, m_context};
		std::optional<file::WorkingDirectory> m_inGame;
		std::optional<test::LogCapture> m_log;
	};

	TEST_F(BugReporterPlayerSystemTest, WithoutTheReporterProgramNothingIsShownOrReported)
	{
		StartPlayer();
		EXPECT_FALSE(System().IsBugReporterActive());
		EXPECT_TRUE(m_gui.GetMainWidgets()[0]->GetChildren().IsEmpty());
		EXPECT_EQ(m_gui.GetLayout(), nullptr);
		EXPECT_TRUE(m_guiRenderer.IsCached());
		DebugPrint().onErrorLogged();
		m_game.Tick();
		EXPECT_FALSE(fs::exists(Reports()));

		BugReporterPlayerSystem::OnRegister(u"Engine\\Player");
		const auto& entry = static_cast<const event::BaseBindRegistryEntry&>(*event::Registry::GetEntry(event::GLOBAL_SCOPE, u"IsBugReporterActive"));
		const game::SceneContext context(m_game.GetGameContext(), nullptr);
		EXPECT_EQ(event::bind_test::runBound(entry, {}, &context), core::Variable::FromValue(false));
	}

	TEST_F(BugReporterPlayerSystemTest, ReportFolderHoldsTheReportsFilesAndTheReporterStartsInIt)
	{
		InstallReporter();
		StartPlayer();
		ASSERT_TRUE(System().IsBugReporterActive());
		test::writeFileBytes(ConfigFolder() / "Config.vyml", "Config: {}\n");
		test::writeFileBytes(ConfigFolder() / "Input.vyml", "Input: {}\n");
		// A script load makes the last save.
		m_game.Counter().m_count = 4;
		m_game.Saves().SaveDirect(u"Slot.vsave2", false);
		m_game.Saves().Load(u"Slot");
		m_game.Tick();
		ASSERT_EQ(m_game.Saves().GetLastSave(), sys::WStringView(u"Slot"));
		m_game.Counter().m_count = 7;

		struct Recorder
		{
			BugReporterPlayerSystem* system;
			void OnReport()
			{
				std::ofstream("Replay.vrec") << "replay";
				system->AddAdditionalFile(u"Replay.vrec");
			}
		} recorder{&System()};
		System().onCreateReport += core::bind<&Recorder::OnReport>(&recorder);

		const fs::path before = fs::current_path();
		Shortcut(false);
		EXPECT_EQ(fs::current_path(), before);
		EXPECT_TRUE(m_log->Messages("PLAYER").empty());

		const std::vector<fs::path> reports = ReportFolders();
		ASSERT_EQ(reports.size(), 1u);
		const fs::path report = reports[0];
		const std::vector<std::string> reporter = waitForReporter(report);
		EXPECT_EQ(filesIn(report),
			(Files{"Config.vyml", "Input.vyml", "Output.txt", "Replay.vrec", "Reporter.txt", "Screenshot.png", "Slot.vsave2", "TMP_SAVE.vsave2"}));
		// The reporter runs in the report folder and finds it again by its first argument.
		ASSERT_EQ(reporter.size(), 3u);
		EXPECT_EQ(fs::weakly_canonical(reporter[0]), fs::weakly_canonical(report));
		EXPECT_EQ(reporter[1], "../../BugReports/" + report.filename().string());
		EXPECT_EQ(fs::weakly_canonical(report / reporter[1]), fs::weakly_canonical(report));
		EXPECT_EQ(reporter[2], "Orsolund");

		// The picture is a PNG of the frame's size; the save holds the running game.
		const std::string png = test::readFileBytes(report / "Screenshot.png");
		ASSERT_GT(png.size(), 24u);
		EXPECT_EQ(png.substr(1, 3), "PNG");
		EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\4\0\0\0\3", 8));
		EXPECT_NE(test::readFileBytes(report / "TMP_SAVE.vsave2").find("Count: 7"), std::string::npos);
		EXPECT_NE(test::readFileBytes(report / "Slot.vsave2").find("Count: 4"), std::string::npos);
		EXPECT_EQ(test::readFileBytes(report / "Config.vyml"), "Config: {}\n");
		EXPECT_FALSE(test::readFileBytes(report / "Output.txt").empty());
		EXPECT_EQ(System().GetAdditionalFiles().Size(), 1u);
		// A game reset forgets the additional files.
		m_game.Runtime().Reset();
		EXPECT_TRUE(System().GetAdditionalFiles().IsEmpty());
		System().onCreateReport -= core::bind<&Recorder::OnReport>(&recorder);
	}

	TEST_F(BugReporterPlayerSystemTest, MissingOptionalFilesAreLeftOutOfACompleteReport)
	{
		InstallReporter();
		StartPlayer();
		m_game.Saves().SaveDirect(u"Gone.vsave2", false);
		m_game.Saves().Load(u"Gone");
		m_game.Tick();
		fs::remove(m_game.SaveFolder() / "Gone.vsave2");
		// A save cannot be made now, and the configuration folder holds no files.
		struct Busy
		{
			sys::WStringView Reason() const { return u"busy"; }
		} busy;
		m_game.Saves().SetSaveCheck(core::bind<&Busy::Reason>(&busy));
		int handlers = 0;
		struct Counter
		{
			int* calls;
			void OnReport() { ++*calls; }
		} counter{&handlers};
		System().onCreateReport += core::bind<&Counter::OnReport>(&counter);

		Shortcut(false);
		const std::vector<fs::path> reports = ReportFolders();
		ASSERT_EQ(reports.size(), 1u);
		waitForReporter(reports[0]);
		EXPECT_EQ(filesIn(reports[0]), (Files{"Output.txt", "Reporter.txt", "Screenshot.png"}));
		EXPECT_EQ(handlers, 1);
		EXPECT_TRUE(m_log->Messages("PLAYER").empty());
		System().onCreateReport -= core::bind<&Counter::OnReport>(&counter);
	}

	TEST_F(BugReporterPlayerSystemTest, ErrorsMakeOneSilentReportAndTheNextClickOpensTheLastReport)
	{
		InstallReporter();
		StartPlayer();
		DebugPrint().onErrorLogged();
		DebugPrint().onErrorLogged();
		EXPECT_EQ(BugButton().GetElement(), u"BugButtonError");
		EXPECT_EQ(BugButton().GetHoverElement(), u"BugButtonErrorHovered");
		EXPECT_EQ(BugButton().GetDownElement(), u"BugButtonErrorDown");
		EXPECT_FALSE(ToggleButton().IsEnabled());
		EXPECT_EQ(ToggleButton().GetElement(), u"ToggleButtonDownDisabled");
		EXPECT_TRUE(ReportFolders().empty());

		m_game.Tick();
		std::vector<fs::path> reports = ReportFolders();
		ASSERT_EQ(reports.size(), 1u);
		// Silent: the reporter is not started. A started one would exist by
		// now (the start returns once the program runs), or have written
		// its record and ended.
		EXPECT_FALSE(test::isProgramRunning(m_gameFolder / "bin" / "CrashReporter" / "Corvalane Bug Reporter"));
		EXPECT_FALSE(fs::exists(reports[0] / "Reporter.txt"));
		// Only one automatic report per error.
		fs::remove_all(reports[0]);
		m_game.Tick();
		EXPECT_TRUE(ReportFolders().empty());
		fs::create_directories(reports[0]);

		// The click opens that report and ends the error state.
		Shortcut(false);
		EXPECT_EQ(ReportFolders().size(), 1u);
		// The same look as above sees this start.
		EXPECT_TRUE(test::isProgramRunning(m_gameFolder / "bin" / "CrashReporter" / "Corvalane Bug Reporter") ||
					fs::exists(reports[0] / "Reporter.txt"));
		const std::vector<std::string> reporter = waitForReporter(reports[0]);
		ASSERT_EQ(reporter.size(), 3u);
		EXPECT_EQ(reporter[1], "../../BugReports/" + reports[0].filename().string());
		EXPECT_EQ(BugButton().GetElement(), u"BugButton");
		EXPECT_TRUE(ToggleButton().IsEnabled());
		EXPECT_EQ(ToggleButton().GetElement(), u"ToggleButton");
	}

	TEST_F(BugReporterPlayerSystemTest, ButtonsFollowTheScreenWidthAndTheToggleHidesTheBugButton)
	{
		InstallReporter();
		StartPlayer();
		ASSERT_NE(m_gui.GetLayout(), nullptr);
		EXPECT_EQ(m_gui.GetLayout()->GetBrushCount(), 10u);
		EXPECT_EQ(m_gui.GetLayout()->FindBrush(u"BugButtonErrorDown")->GetSource(), math::Rect<int>(64, 32, 32, 32));
		EXPECT_FALSE(m_guiRenderer.IsCached());
		EXPECT_EQ(BugButton().GetHorizontalAlign(), gui::HorizontalAlign::Right);
		EXPECT_EQ(BugButton().GetPadding().left, -8);
		EXPECT_EQ(BugButton().GetPadding().top, 8);

		const std::pair<int, math::Vector2<float>> sizes[] = {{1920, {96.0f, 24.0f}}, {800, {40.0f, 12.0f}}, {320, {32.0f, 12.0f}}, {2560, {96.0f, 24.0f}}};
		for (const auto& [width, expected] : sizes)
		{
			m_screen.Resize({width, 600});
			m_game.Tick();
			EXPECT_EQ(BugButton().GetSize(), (math::Vector2<float>{expected.x, expected.x})) << width;
			EXPECT_EQ(ToggleButton().GetSize(), (math::Vector2<float>{expected.y, expected.y})) << width;
		}

		EXPECT_EQ(ToggleButton().GetColor().a, 100);
		Shortcut(true);
		EXPECT_FALSE(BugButton().IsVisible());
		EXPECT_EQ(ToggleButton().GetColor().a, 165);
		// Toggling again shows it.
		Shortcut(true);
		EXPECT_TRUE(BugButton().IsVisible());
		EXPECT_EQ(ToggleButton().GetColor().a, 100);
		EXPECT_TRUE(ReportFolders().empty());
	}
}
