#pragma once
// Records the typed messages that reach a message handler as short texts,
// and the process log's lines, for the window tests.

#include "engine/Core/MessageHandler.h"
#include "engine/Core/Messages.h"
#include "engine/System/ModuleLog.h"

#include "tests/support/LogCapture.h"

#include <string>
#include <vector>

namespace vl::test::window
{
	class WindowMessageRecorder
	{
	public:
		// Answers of the listeners: the screen size (none while 0) and the
		// close request's allow flag.
		std::int32_t screenWidth = 0;
		std::int32_t screenHeight = 0;
		bool allowClose = true;
		std::vector<std::string> log;

		explicit WindowMessageRecorder(core::MessageHandler& handler)
		{
			using namespace core;
			MessageRegisterContext context(handler);
			CloseMsg::Register(context, bind<&WindowMessageRecorder::OnClose>(this));
			ActivateMsg::Register(context, bind<&WindowMessageRecorder::OnActivate>(this));
			SetFocusMsg::Register(context, bind<&WindowMessageRecorder::OnFocus>(this));
			SetCursorMsg::Register(context, bind<&WindowMessageRecorder::OnCursor>(this));
			QueryScreenSizeMsg::Register(context, bind<&WindowMessageRecorder::OnQuery>(this));
			ToggleFullscreenMsg::Register(context, bind<&WindowMessageRecorder::OnToggle>(this));
			DeviceArrivalMsg::Register(context, bind<&WindowMessageRecorder::OnArrival>(this));
			DeviceRemovalMsg::Register(context, bind<&WindowMessageRecorder::OnRemoval>(this));
			MouseMoveMsg::Register(context, bind<&WindowMessageRecorder::OnMove>(this));
			MouseDownMsg::Register(context, bind<&WindowMessageRecorder::OnDown>(this));
			MouseUpMsg::Register(context, bind<&WindowMessageRecorder::OnUp>(this));
			MouseDoubleClickMsg::Register(context, bind<&WindowMessageRecorder::OnDouble>(this));
			MouseWheelMsg::Register(context, bind<&WindowMessageRecorder::OnWheel>(this));
			KeyDownMsg::Register(context, bind<&WindowMessageRecorder::OnKeyDown>(this));
			KeyUpMsg::Register(context, bind<&WindowMessageRecorder::OnKeyUp>(this));
			CharMsg::Register(context, bind<&WindowMessageRecorder::OnChar>(this));
			SysKeyDownMsg::Register(context, bind<&WindowMessageRecorder::OnSysKeyDown>(this));
			SysKeyUpMsg::Register(context, bind<&WindowMessageRecorder::OnSysKeyUp>(this));
			// The memorised kinds answered their registration at once.
			log.clear();
		}

	private:
		void Add(std::string text) { log.push_back(std::move(text)); }
		void OnClose(core::CloseMsg& message)
		{
			Add("Close");
			message.allow = allowClose;
		}
		void OnActivate(core::ActivateMsg message) { Add("Activate " + std::to_string(message.active)); }
		void OnFocus(core::SetFocusMsg message) { Add("Focus " + std::to_string(message.focused)); }
		void OnCursor(core::SetCursorMsg) { Add("Cursor"); }
		void OnQuery(core::QueryScreenSizeMsg& message)
		{
			if (screenWidth == 0)
				return;
			message.width = screenWidth;
			message.height = screenHeight;
		}
		void OnToggle(core::ToggleFullscreenMsg) { Add("Toggle"); }
		void OnArrival(core::DeviceArrivalMsg) { Add("Arrival"); }
		void OnRemoval(core::DeviceRemovalMsg) { Add("Removal"); }
		void OnMove(core::MouseMoveMsg message) { Add("Move " + std::to_string(message.x) + " " + std::to_string(message.y)); }
		void OnDown(core::MouseDownMsg message) { Add("Down " + std::to_string(message.button)); }
		void OnUp(core::MouseUpMsg message) { Add("Up " + std::to_string(message.button)); }
		void OnDouble(core::MouseDoubleClickMsg message) { Add("Double " + std::to_string(message.button)); }
		void OnWheel(core::MouseWheelMsg message) { Add("Wheel " + std::to_string(static_cast<int>(message.delta))); }
		void OnKeyDown(core::KeyDownMsg message) { Add("KeyDown " + std::to_string(message.key) + " " + std::to_string(message.repeat)); }
		void OnKeyUp(core::KeyUpMsg message) { Add("KeyUp " + std::to_string(message.key)); }
		void OnChar(core::CharMsg message) { Add("Char " + std::to_string(static_cast<int>(message.character))); }
		void OnSysKeyDown(core::SysKeyDownMsg message) { Add("SysKeyDown " + std::to_string(message.key)); }
		void OnSysKeyUp(core::SysKeyUpMsg message) { Add("SysKeyUp " + std::to_string(message.key)); }
	};

	// The log lines written while the object lives, as "MODULE|level|line".
	class CapturedLog : public LogCapture
	{
	public:
		std::vector<std::string> Lines() const
		{
			std::vector<std::string> lines;
			for (const LoggedEntry& entry : Entries())
				lines.push_back(entry.module + "|" + std::to_string(static_cast<int>(entry.type)) + "|" + entry.line);
			return lines;
		}

		// True when a line of that form contains the text.
		bool Contains(const std::string& text) const
		{
			for (const std::string& line : Lines())
				if (line.find(text) != std::string::npos)
					return true;
			return false;
		}
	};
}
