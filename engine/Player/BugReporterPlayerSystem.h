#pragma once
// The player system ("BugReporter") through which a player hands in bug
// reports. When the reporter program "bin\CrashReporter\Corvalane Bug
// Reporter" lies in the game's folder, two buttons sit in the top-right
// corner of the game: the bug button (or Ctrl+B) makes a report and starts
// the reporter on it, the small toggle button (or Ctrl+Alt+B) hides and shows
// the bug button. Without the program the system stays inactive.
//
// A report is a folder "..\BugReports\<local time>" beside the working
// directory with
//
//     Screenshot.png     the current picture (a failure is silent)
//     Output.txt         the process log so far
//     <last save>        copy of the save-state system's last save
//     TMP_SAVE.vsave2    a save of the running game, when one can be made now
//     Config.vyml        copies of the configuration folder's files
//     Input.vyml
//     ...                what the onCreateReport handlers write there
//
// Files that do not exist (the last save, the configuration files) are left
// out. The reporter is started inside the report folder with two arguments:
// the report folder relative to there (in the system's path form) and the
// game's name.
//
// While an Alpha or Beta game runs, every error line of the log (told by the
// debug-print player system) switches the bug button to its error look and
// makes one silent report at the next update; the next click then opens the
// last report instead of making a new one.

#include "engine/Core/Signal.h"
#include "engine/Player/PlayerSystem.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::game
{
	class SaveStateGameSystem;
}

namespace vl::gfx
{
	class DebugPrintPlayerSystem;
}

namespace vl::gui
{
	class BaseButton;
	class Layout;
	class Module;
}

namespace vl::render
{
	class PlayerSystem;
}

namespace vl::player
{
	class BugReporterPlayerSystem final : public PlayerSystem<BugReporterPlayerSystem>
	{
	public:
		// The reporter program, below the game's folder.
		static constexpr sys::WStringView REPORTER_PROGRAM = u"bin\\CrashReporter\\Corvalane Bug Reporter";
		// The folder of the reports, relative to the working directory.
		static constexpr sys::WStringView REPORTS_FOLDER = u"..\\BugReports\\";

		// "BugReporter", without attributes.
		static Declaration GenerateDeclaration();
		// Binds "active IsBugReporterActive" under the folder.
		static void OnRegister(sys::WStringView sourcePath);

		BugReporterPlayerSystem() noexcept;
		// The layout, then the toggle button, then the bug button.
		~BugReporterPlayerSystem() override;

		// The reporter program was found.
		bool IsBugReporterActive() const noexcept { return !m_reporterPath.empty(); }
		// A file that an onCreateReport handler wrote into the report.
		void AddAdditionalFile(std::u16string&& path);
		sys::ArrayView<const std::u16string, std::uint32_t> GetAdditionalFiles() const noexcept { return m_vAdditionalFiles; }

		// Scales the buttons to the screen and makes a pending automatic report.
		void Update(float timeStep) override;
		// Forgets the additional files.
		void Reset() override;

		// Called, in order, while a report is made; the report folder is the
		// working directory.
		core::Signal<> onCreateReport;

	private:
		void OnInit(const PlayerContext& context) override;
		void CreateButtons(gui::Module& module);
		void CreateNewBugReport(bool silent);
		void FillReport(bool silent, sys::WStringView reportPath);
		void OpenLastReport();
		void OpenReport(sys::WStringView reportPath) const;
		// Shows or hides the bug button; the toggle button is tinted to match.
		void ToggleButton(bool show);
		void SetBugButtonLook(bool error);

		void OnErrorLogged();
		void OnBugButton();
		void OnToggleButton();
		// The keyboard shortcuts click the buttons.
		void ClickBugButton();
		void ClickToggleButton();

		// Absolute; empty while inactive.
		std::u16string m_reporterPath;
		sys::WStringView m_gameName;
		game::SaveStateGameSystem* m_pSaveStates = nullptr;
		render::PlayerSystem* m_pRender = nullptr;
		gfx::DebugPrintPlayerSystem* m_pDebugPrint = nullptr;
		gui::Module* m_pGui = nullptr;
		sys::Vector<std::u16string, std::uint32_t> m_vAdditionalFiles;
		sys::Pointer<gui::BaseButton> m_pBugButton;
		sys::Pointer<gui::BaseButton> m_pToggleButton;
		sys::Pointer<gui::Layout> m_pLayout;
		bool m_errorState = false;
		bool m_reportPending = false;
	};
}
