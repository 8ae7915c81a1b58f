#include "engine/Input/MessageHandler.h"

#include "engine/Core/Messages.h"
#include "engine/Input/Module.h"

namespace vl::input
{
	namespace
	{
		constexpr std::uint16_t VK_MENU = 0x12;
		constexpr std::uint16_t VK_SNAPSHOT = 0x2C;

		// The letters' keys in alphabetical order; W, A, S and D come first in Keys.
		constexpr Keys LETTERS[26] = {Keys::A, Keys::B, Keys::C, Keys::D, Keys::E, Keys::F, Keys::G, Keys::H, Keys::I, Keys::J, Keys::K,
			Keys::L, Keys::M, Keys::N, Keys::O, Keys::P, Keys::Q, Keys::R, Keys::S, Keys::T, Keys::U, Keys::V, Keys::W, Keys::X, Keys::Y,
			Keys::Z};
	}

	Keys vkToKey(std::uint16_t virtualKey) noexcept
	{
		if (virtualKey >= '0' && virtualKey <= '9')
			return static_cast<Keys>(static_cast<std::uint8_t>(Keys::Key0) + (virtualKey - '0'));
		if (virtualKey >= 'A' && virtualKey <= 'Z')
			return LETTERS[virtualKey - 'A'];
		// F1 to F12.
		if (virtualKey >= 0x70 && virtualKey <= 0x7B)
			return static_cast<Keys>(static_cast<std::uint8_t>(Keys::F1) + (virtualKey - 0x70));
		switch (virtualKey)
		{
		case 0x08:
			return Keys::Backspace;
		case 0x09:
			return Keys::Tab;
		case 0x0D:
			return Keys::Enter;
		case 0x10:
			return Keys::Shift;
		case 0x11:
			return Keys::Ctrl;
		case VK_MENU:
			return Keys::Alt;
		case 0x13:
			return Keys::Pause;
		case 0x1B:
			return Keys::Escape;
		case 0x20:
			return Keys::Space;
		case 0x21:
			return Keys::PageUp;
		case 0x22:
			return Keys::PageDown;
		case 0x25:
			return Keys::Left;
		case 0x26:
			return Keys::Up;
		case 0x27:
			return Keys::Right;
		case 0x28:
			return Keys::Down;
		case VK_SNAPSHOT:
			return Keys::Print;
		case 0x2E:
			return Keys::Delete;
		case 0x5B:
			return Keys::LeftWindows;
		case 0xDC:
			return Keys::Oem5;
		default:
			return Keys::Unknown;
		}
	}

	void MessageHandler::OnRegisterMessages(core::MessageRegisterContext context)
	{
		core::KeyDownMsg::Register(context, core::bind<&MessageHandler::OnKeyDown>(this));
		core::KeyUpMsg::Register(context, core::bind<&MessageHandler::OnKeyUp>(this));
		core::SysKeyDownMsg::Register(context, core::bind<&MessageHandler::OnSysKeyDown>(this));
		core::SysKeyUpMsg::Register(context, core::bind<&MessageHandler::OnSysKeyUp>(this));
	}

	void MessageHandler::OnKeyDown(core::KeyDownMsg message)
	{
		// Print Screen is pressed by its release (below); a window layer that
		// also reports it going down must not press it twice.
		if (message.key != VK_SNAPSHOT)
			m_module.SetRawButtonState(vkToKey(message.key), true, message.repeat);
	}

	void MessageHandler::OnKeyUp(core::KeyUpMsg message)
	{
		// Windows sends no key-down for Print Screen: its release is the press,
		// held for one distribution.
		if (message.key == VK_SNAPSHOT)
			m_module.PressPrint();
		else
			m_module.SetRawButtonState(vkToKey(message.key), false, true);
	}

	void MessageHandler::OnSysKeyDown(core::SysKeyDownMsg message)
	{
		if (message.key == VK_MENU)
			m_module.SetRawButtonState(Keys::Alt, true, false);
	}

	void MessageHandler::OnSysKeyUp(core::SysKeyUpMsg message)
	{
		m_module.SetRawButtonState(vkToKey(message.key), false, true);
	}
}
