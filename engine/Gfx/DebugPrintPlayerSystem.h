#pragma once
// The player system ("DebugPrint") that puts the log's error lines on screen
// while an Alpha or Beta game runs in the player: it becomes the process
// log's message action, shows every Error line for 4 seconds in red and then
// tells onErrorLogged (the bug reporter listens to it).

#include "engine/Core/Signal.h"
#include "engine/Player/PlayerSystem.h"
#include "engine/System/ModuleLog.h"
#include "sdk/System/StringView.h"

#include <string>

namespace vl::gfx
{
	class DebugPrintPlayerSystem final : public player::PlayerSystem<DebugPrintPlayerSystem>
	{
	public:
		// "DebugPrint", without attributes.
		static Declaration GenerateDeclaration();

		DebugPrintPlayerSystem() noexcept = default;
		// Gives the log's message action up when it is still this system's.
		~DebugPrintPlayerSystem() override;

		// The message text of a formatted log line: what follows the first ":"
		// after the first "]", less the blank after it; at most 64 characters
		// (longer ones are cut to 61 and "..." is appended).
		static std::u16string ExtractMessage(sys::StringView line);

		// Called, in order, after an error line has been shown.
		core::Signal<> onErrorLogged;

	private:
		// In Alpha and Beta games: takes the log's message action.
		void OnInit(const player::PlayerContext& context) override;
		void OnMessageLogged(sys::LogContext context, sys::StringView module, sys::LogType type, std::string&& line);

		bool m_isLogAction = false;
	};
}
