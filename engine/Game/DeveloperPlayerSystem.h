#pragma once
// The player system ("Developer") of a developer's keyboard shortcuts while a
// game runs in the player. Ctrl+Alt+D switches developer mode; while it is on:
//
//     F4         quick save to "System\Quicksave.vsave2" in the save folder
//     F5         quick load of that save
//     \ (0xDC)   pause the ticks and run exactly one
//     Pause      resume the ticks
//     Tab        fast-forward (tick speed 16) while held
//     Ctrl+Alt+N back to normal speed
//
// Developer mode is off at the start; the key combination flips it without
// further effect, while setting the attribute "DeveloperMode" to false also
// resumes the ticks at normal speed. Every action is confirmed (or refused)
// by a debug text that is also logged.

#include "engine/Player/PlayerSystem.h"
#include "sdk/System/StringView.h"

namespace vl::api
{
	class BaseEngine;
}

namespace vl::input
{
	class Module;
	struct RawState;
}

namespace vl::game
{
	class SaveStateGameSystem;

	class DeveloperPlayerSystem final : public player::PlayerSystem<DeveloperPlayerSystem>
	{
	public:
		// The quick save's file name, relative to the save folder.
		static constexpr sys::WStringView QUICKSAVE_FILE = u"System\\Quicksave.vsave2";

		// "Developer" with the attribute "DeveloperMode" (Bool, false).
		static Declaration GenerateDeclaration();

		DeveloperPlayerSystem() noexcept = default;
		// Leaves the input module's raw-input signal.
		~DeveloperPlayerSystem() override;

		bool IsDeveloperModeActive() const noexcept { return m_developerMode; }

		// Fast-forward and the return to normal speed, once per tick.
		void Update(float timeStep) override;

	private:
		// Keeps the save-state system and listens to the raw input.
		void OnInit(const player::PlayerContext& context) override;
		// The attribute's change handler: leaving developer mode resumes the
		// ticks at normal speed.
		void OnDeveloperModeChanged();
		void OnRawInput(const input::RawState& state);
		void QuickSave();
		void QuickLoad();
		api::BaseEngine& GetEngine() const;

		bool m_developerMode = false;
		// Set the first time Tab is held; never cleared.
		bool m_fastForwardUsed = false;
		SaveStateGameSystem* m_pSaveStates = nullptr;
		input::Module* m_pInput = nullptr;
	};
}
