#include "engine/Player/BugReporterPlayerSystem.h"

#include "engine/Core/BaseContext.h"
#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/SaveStateGameSystem.h"
#include "engine/Gfx/Context.h"
#include "engine/Gfx/DebugPrintPlayerSystem.h"
#include "engine/Gfx/Screen.h"
#include "engine/Gui/BaseButton.h"
#include "engine/Gui/Context.h"
#include "engine/Gui/Layout.h"
#include "engine/Gui/Module.h"
#include "engine/Gui/Renderer.h"
#include "engine/Player/Log.h"
#include "engine/Render/PlayerSystem.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Format.h"
#include "sdk/System/Process.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/Time.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace vl::player
{
	namespace
	{
		struct BrushEntry
		{
			const char16_t* name;
			math::Rect<int> source;
		};

		// Cut from the texture "Engine\Textures\BugReporter".
		const BrushEntry BRUSHES[] = {
			{u"BugButton", {0, 0, 32, 32}},
			{u"BugButtonHovered", {32, 0, 32, 32}},
			{u"BugButtonDown", {0, 32, 32, 32}},
			{u"BugButtonError", {64, 0, 32, 32}},
			{u"BugButtonErrorHovered", {96, 0, 32, 32}},
			{u"BugButtonErrorDown", {64, 32, 32, 32}},
			{u"ToggleButton", {56, 32, 8, 8}},
			{u"ToggleButtonHovered", {56, 40, 8, 8}},
			{u"ToggleButtonDown", {56, 48, 8, 8}},
			{u"ToggleButtonDownDisabled", {56, 56, 8, 8}},
		};

		constexpr std::uint8_t SHOWN_ALPHA = 100;
		constexpr std::uint8_t HIDDEN_ALPHA = 165;
		// Ctrl+B and Ctrl+Alt+B.
		constexpr gui::Shortcut BUG_SHORTCUT{2, gui::ShortcutState::Global, u'B'};
		constexpr gui::Shortcut TOGGLE_SHORTCUT{6, gui::ShortcutState::Global, u'B'};

		gui::Metrics squareMetrics(float size)
		{
			return gui::Metrics{{0.0f, true}, {0.0f, true}, {size, true}, {size, true}};
		}

		// The absolute form for a message; the path as it is when that fails.
		std::u16string describePath(sys::WStringView path)
		{
			try
			{
				return file::getAbsolutePath(path);
			}
			catch (const std::exception&)
			{
				return path.ToString();
			}
		}

		// Enters the folder, creating it with its parents; empty when that failed.
		std::optional<file::WorkingDirectory> enterCreating(sys::WStringView folder)
		{
			try
			{
				std::optional<file::WorkingDirectory> entered(std::in_place, folder);
				if (entered->IsValid())
					return entered;
			}
			catch (const std::exception&)
			{
			}
			return std::nullopt;
		}

		// Copies the file into the current folder under the name; a missing
		// file is left out.
		void copyIfPresent(sys::WStringView source, sys::WStringView name)
		{
			if (file::exists(source))
				file::copyFile(source, name);
		}
	}

	BugReporterPlayerSystem::Declaration BugReporterPlayerSystem::GenerateDeclaration()
	{
		return Declaration(u"BugReporter", {});
	}

	void BugReporterPlayerSystem::OnRegister(sys::WStringView sourcePath)
	{
		event::registerEntry(event::GLOBAL_SCOPE,
			event::makeBindEntry<true>(&BugReporterPlayerSystem::IsBugReporterActive, u"active IsBugReporterActive"), sourcePath);
	}

	BugReporterPlayerSystem::BugReporterPlayerSystem() noexcept = default;

	BugReporterPlayerSystem::~BugReporterPlayerSystem()
	{
		if (m_pDebugPrint)
			m_pDebugPrint->onErrorLogged -= core::bind<&BugReporterPlayerSystem::OnErrorLogged>(this);
		// The module must not draw with a layout that is gone.
		if (m_pGui && m_pGui->GetLayout() == m_pLayout.Get())
			m_pGui->SetLayout(nullptr);
		m_pLayout.Clear();
		m_pToggleButton.Clear();
		m_pBugButton.Clear();
	}

	void BugReporterPlayerSystem::OnInit(const PlayerContext& context)
	{
		const PlayerRuntime& runtime = context;
		const game::GameContext& gameContext = context;
		m_pRender = &render::PlayerSystem::Get(runtime);
		m_pSaveStates = &game::SaveStateGameSystem::Get(gameContext);

		const game::Game& game = gameContext.GetRuntime()->GetGame();
		// The game's folder is absolute and ends in a separator.
		std::u16string reporterPath = game.GetPath().ToString() + REPORTER_PROGRAM.ToString();
		try
		{
			if (!file::exists(reporterPath))
				return;
		}
		catch (const std::exception& error)
		{
			Log::Error(nullptr, "Failed to look for the bug reporter '{}': {}", reporterPath, error.what());
			return;
		}

		m_pDebugPrint = &gfx::DebugPrintPlayerSystem::Get(runtime);
		m_pDebugPrint->onErrorLogged += core::bind<&BugReporterPlayerSystem::OnErrorLogged>(this);
		m_reporterPath = std::move(reporterPath);
		m_gameName = game.GetName();

		m_pLayout = sys::makePointer<gui::Layout>();
		for (const BrushEntry& brush : BRUSHES)
			m_pLayout->AddBrush(std::u16string(brush.name), gui::SourceBrush(brush.source, {}, true));
		const gui::Context& guiContext = *context.GetBaseContext().gui;
		m_pGui = &guiContext.module;
		m_pGui->SetLayout(m_pLayout.Get());
		if (guiContext.renderer)
			guiContext.renderer->SetCached(false);
		CreateButtons(*m_pGui);
	}

	void BugReporterPlayerSystem::CreateButtons(gui::Module& module)
	{
		if (module.GetMainWidgets().IsEmpty())
		{
			Log::Error(nullptr, "The bug reporter has no main widget to place its buttons on.");
			return;
		}
		gui::Widget& mainWidget = *module.GetMainWidgets()[0];

		sys::Pointer<gui::BaseButton> bug = sys::makePointer<gui::BaseButton>(squareMetrics(32.0f));
		bug->SetCenterAlign(gui::HorizontalAlign::Right);
		bug->SetPadding(-8, 8, 0, 0);
		m_pBugButton = std::move(bug);
		SetBugButtonLook(false);
		m_pBugButton->onClick += core::bind<&BugReporterPlayerSystem::OnBugButton>(this);
		m_pBugButton->SetShortcut(BUG_SHORTCUT, core::bind<&BugReporterPlayerSystem::ClickBugButton>(this));
		mainWidget.AddChild(*m_pBugButton);

		sys::Pointer<gui::BaseButton> toggle = sys::makePointer<gui::BaseButton>(squareMetrics(8.0f));
		toggle->SetColor({255, 255, 255, SHOWN_ALPHA});
		toggle->SetCenterAlign(gui::HorizontalAlign::Right);
		toggle->SetElement(u"ToggleButton");
		toggle->SetHoverElement(u"ToggleButtonHovered");
		toggle->SetDownElement(u"ToggleButtonDown");
		toggle->onClick += core::bind<&BugReporterPlayerSystem::OnToggleButton>(this);
		toggle->SetShortcut(TOGGLE_SHORTCUT, core::bind<&BugReporterPlayerSystem::ClickToggleButton>(this));
		mainWidget.AddChild(*toggle);
		m_pToggleButton = std::move(toggle);
	}

	void BugReporterPlayerSystem::SetBugButtonLook(bool error)
	{
		const sys::WStringView look = error ? u"Error" : u"";
		m_pBugButton->SetElement(sys::format(u"BugButton{}", look));
		m_pBugButton->SetHoverElement(sys::format(u"BugButton{}Hovered", look));
		m_pBugButton->SetDownElement(sys::format(u"BugButton{}Down", look));
	}

	void BugReporterPlayerSystem::AddAdditionalFile(std::u16string&& path)
	{
		m_vAdditionalFiles.EmplaceBack(std::move(path));
	}

	void BugReporterPlayerSystem::Reset()
	{
		m_vAdditionalFiles.Clear();
	}

	void BugReporterPlayerSystem::Update(float)
	{
		if (!IsBugReporterActive())
			return;
		if (m_pBugButton)
		{
			const gfx::Screen* screen = GetPlayer().GetBaseContext().gfx->screen;
			const float width = screen ? static_cast<float>(screen->GetSize().x) : 0.0f;
			const float scale = std::clamp(width / 640.0f, 1.0f, 3.0f);
			m_pBugButton->SetSize({32.0f * scale, 32.0f * scale});
			const float toggleSize = 8.0f * std::max(scale, 1.5f);
			m_pToggleButton->SetSize({toggleSize, toggleSize});
		}
		if (m_reportPending)
		{
			CreateNewBugReport(true);
			// Cleared after the report: an error logged while it is made makes no further one.
			m_reportPending = false;
		}
	}

	void BugReporterPlayerSystem::ToggleButton(bool show)
	{
		if (!m_pBugButton || show == m_pBugButton->IsVisible())
			return;
		m_pBugButton->SetVisible(show);
		m_pToggleButton->SetColor({255, 255, 255, show ? SHOWN_ALPHA : HIDDEN_ALPHA});
	}

	void BugReporterPlayerSystem::OnErrorLogged()
	{
		if (!m_errorState && m_pBugButton)
		{
			SetBugButtonLook(true);
			m_pToggleButton->Disable();
			m_pToggleButton->SetElement(u"ToggleButtonDownDisabled");
			m_errorState = true;
		}
		ToggleButton(true);
		m_reportPending = true;
	}

	void BugReporterPlayerSystem::OnBugButton()
	{
		if (!m_errorState)
		{
			CreateNewBugReport(false);
			return;
		}
		OpenLastReport();
		SetBugButtonLook(false);
		m_pToggleButton->Enable();
		m_pToggleButton->SetElement(u"ToggleButton");
		m_errorState = false;
	}

	void BugReporterPlayerSystem::OnToggleButton()
	{
		ToggleButton(!m_pBugButton->IsVisible());
	}

	void BugReporterPlayerSystem::ClickBugButton()
	{
		m_pBugButton->onClick();
	}

	void BugReporterPlayerSystem::ClickToggleButton()
	{
		m_pToggleButton->onClick();
	}

	void BugReporterPlayerSystem::CreateNewBugReport(bool silent)
	{
		const std::u16string reportPath = sys::format(u"{}{}", REPORTS_FOLDER, sys::makeFileTimeStamp());
		const std::u16string described = describePath(reportPath);
		const std::optional<file::WorkingDirectory> folder = enterCreating(reportPath);
		if (!folder)
		{
			Log::Error(nullptr, "Failed to create bug-report. Directory '{}' is inaccessible.", described);
			return;
		}
		try
		{
			FillReport(silent, reportPath);
		}
		catch (const std::exception& error)
		{
			Log::Error(nullptr, "Failed to create bug-report: {}", error.what());
		}
	}

	void BugReporterPlayerSystem::FillReport(bool silent, sys::WStringView reportPath)
	{
		m_pRender->CreateScreenshot(u"Screenshot.png", true);
		sys::BaseModuleLog::SaveToFile(u"Output.txt");

		// The last save may have been deleted since.
		if (const sys::WStringView lastSave = m_pSaveStates->GetLastSave(); !lastSave.IsEmpty())
		{
			const std::u16string fileName = game::SaveStateGameSystem::MakeFullSaveName(lastSave);
			copyIfPresent(m_pSaveStates->GetSaveDirectory().ToString() + fileName, file::getFileName(fileName));
		}
		if (m_pSaveStates->CanSave())
			m_pSaveStates->SaveDirect(file::getAbsolutePath(u"TMP_SAVE.vsave2"), false);

		// The configuration folder's path has no trailing separator.
		const game::GameContext& game = GetPlayer();
		const std::u16string configFolder = file::makeFolderPath(game.GetRuntime()->GetGame().GetConfigPath());
		for (const sys::WStringView name : {sys::WStringView(u"Config.vyml"), sys::WStringView(u"Input.vyml")})
			copyIfPresent(configFolder + name.ToString(), name);

		onCreateReport();
		if (!silent && IsBugReporterActive())
			OpenReport(reportPath);
	}

	void BugReporterPlayerSystem::OpenLastReport()
	{
		if (!IsBugReporterActive())
			return;
		const std::u16string described = describePath(REPORTS_FOLDER);
		const std::optional<file::WorkingDirectory> reports = enterCreating(REPORTS_FOLDER);
		if (!reports)
		{
			Log::Error(nullptr, "Failed to open bug-report. Directory '{}' is inaccessible.", described);
			return;
		}
		try
		{
			// The newest report by its folder's last write; of equal times the one listed last.
			std::u16string chosen;
			std::int64_t chosenTime = 0;
			for (const sys::WStringView name : file::iterateFolders(u".", false))
			{
				const std::int64_t time = file::getLastWriteTime(name);
				if (time > 0 && time >= chosenTime)
				{
					chosen = name.ToString();
					chosenTime = time;
				}
			}
			if (chosen.empty())
			{
				Log::Error(nullptr, "Failed to open bug-report. No report exists in directory '{}'.", describePath(REPORTS_FOLDER));
				return;
			}
			const file::WorkingDirectory report(chosen, false, false);
			OpenReport(sys::format(u"{}{}", REPORTS_FOLDER, chosen));
		}
		catch (const std::exception& error)
		{
			Log::Error(nullptr, "Failed to open bug-report: {}", error.what());
		}
	}

	void BugReporterPlayerSystem::OpenReport(sys::WStringView reportPath) const
	{
		// The reporter starts in the report folder, so the folder is named
		// relative to it, in the system's path form; every text is an
		// argument of its own.
		const std::vector<std::u16string> arguments = {
			sys::fromUtf8(file::toSystemPath(sys::format(u"..\\{}", reportPath))),
			m_gameName.ToString(),
		};
		sys::runProcess(m_reporterPath, arguments, {}, false);
	}
}
