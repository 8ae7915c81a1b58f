#include "engine/Gui/InputHandler.h"

#include "engine/Core/Messages.h"
#include "engine/Gui/Module.h"
#include "engine/Input/RawState.h"

namespace vl::gui
{
	void InputHandler::OnRawInput(const input::RawState& state)
	{
		m_module.SetComboKeyState(ComboKeyIds::Shift, state.IsDown(input::Keys::Shift));
		m_module.SetComboKeyState(ComboKeyIds::Ctrl, state.IsDown(input::Keys::Ctrl));
		m_module.SetComboKeyState(ComboKeyIds::Alt, state.IsDown(input::Keys::Alt));
	}

	void MessageHandler::OnRegisterMessages(core::MessageRegisterContext context)
	{
		core::KeyDownMsg::Register(context, core::bind<&MessageHandler::OnKeyDown>(this));
	}

	void MessageHandler::OnKeyDown(core::KeyDownMsg message)
	{
		m_module.OnShortcut(static_cast<char16_t>(message.key));
	}
}
