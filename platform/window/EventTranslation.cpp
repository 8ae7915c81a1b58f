// SDL events into window messages, with the codes and bit layouts that the
// window procedures read.

#include "platform/window/VirtualKeys.h"
#include "platform/window/WindowState.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vl::platform::impl
{
	namespace
	{
		void queue(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
		{
			state().queue.push_back(Message{window, message, wParam, lParam});
		}

		WParam modifierFlags(SDL_Keymod modifiers)
		{
			WParam flags = 0;
			if (modifiers & KMOD_SHIFT)
				flags |= mk::Shift;
			if (modifiers & KMOD_CTRL)
				flags |= mk::Control;
			return flags;
		}

		WParam buttonFlags(Uint32 buttons)
		{
			WParam flags = 0;
			if (buttons & SDL_BUTTON_LMASK)
				flags |= mk::LButton;
			if (buttons & SDL_BUTTON_RMASK)
				flags |= mk::RButton;
			if (buttons & SDL_BUTTON_MMASK)
				flags |= mk::MButton;
			return flags;
		}

		// What the keyboard types besides printable text, which arrives as
		// text input: the control characters of Backspace, Tab, Enter, Escape
		// and Ctrl with a letter. 0 for none.
		char16_t controlCharacter(std::uint16_t key, SDL_Keymod modifiers)
		{
			// Ctrl with Alt is AltGr: its characters come as text.
			if (modifiers & KMOD_ALT)
				return 0;
			const bool control = (modifiers & KMOD_CTRL) != 0;
			switch (key)
			{
			case vk::Back:
				return control ? 0x7F : 0x08;
			case vk::Tab:
				return control ? 0 : 0x09;
			case vk::Return:
				return control ? 0x0A : 0x0D;
			case vk::Escape:
				return 0x1B;
			default:
				break;
			}
			if (control && key >= 'A' && key <= 'Z')
				return static_cast<char16_t>(key - 'A' + 1);
			return 0;
		}

		void translateKey(const SDL_KeyboardEvent& event)
		{
			const WindowHandle window = windowFromSdlId(event.windowID);
			const std::uint16_t key = virtualKeyFromSdl(event.keysym);
			if (window == WindowHandle::None || key == 0)
				return;
			const bool down = event.type == SDL_KEYDOWN;
			const SDL_Keymod modifiers = static_cast<SDL_Keymod>(event.keysym.mod);
			const bool altHeld = (modifiers & KMOD_ALT) != 0;
			const bool controlHeld = (modifiers & KMOD_CTRL) != 0;
			// Alt with a key (but not Ctrl+Alt, which types characters), F10,
			// and releasing Alt itself are system keys.
			const bool system = (altHeld && !controlHeld) || key == vk::F10 || (!down && key == vk::Menu && !controlHeld);

			LParam lParam = 1;
			if (altHeld)
				lParam |= KeyAltBit;
			if (!down || event.repeat)
				lParam |= KeyPreviousStateBit;
			if (!down)
				lParam |= KeyTransitionBit;
			const std::uint32_t message = system ? (down ? msg::SysKeyDown : msg::SysKeyUp) : (down ? msg::KeyDown : msg::KeyUp);
			queue(window, message, key, lParam);

			if (down && !system)
				if (const char16_t character = controlCharacter(key, modifiers))
					queue(window, msg::Char, character, lParam);
		}

		// Decodes one UTF-8 sequence at `text`, advancing it; U+FFFD for a
		// broken one. Text input from SDL is valid UTF-8; the check only keeps
		// a broken event from reading past its text.
		char32_t decodeUtf8(std::string_view& text)
		{
			const auto lead = static_cast<unsigned char>(text.front());
			const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
			if (length == 0 || length > text.size())
			{
				text.remove_prefix(1);
				return 0xFFFD;
			}
			char32_t code = length == 1 ? lead : lead & (0x7F >> length);
			for (std::size_t i = 1; i < length; ++i)
			{
				const auto next = static_cast<unsigned char>(text[i]);
				if ((next & 0xC0) != 0x80)
				{
					text.remove_prefix(i);
					return 0xFFFD;
				}
				code = (code << 6) | (next & 0x3F);
			}
			text.remove_prefix(length);
			return code > 0x10FFFF ? 0xFFFD : code;
		}

		void translateText(const SDL_TextInputEvent& event)
		{
			const WindowHandle window = windowFromSdlId(event.windowID);
			if (window == WindowHandle::None)
				return;
			std::string_view text(event.text, ::strnlen(event.text, sizeof(event.text)));
			// One message per UTF-16 unit: a character beyond the first plane
			// arrives as its two surrogates.
			while (!text.empty())
			{
				const char32_t code = decodeUtf8(text);
				if (code >= 0x10000)
				{
					queue(window, msg::Char, 0xD800 + ((code - 0x10000) >> 10), 1);
					queue(window, msg::Char, 0xDC00 + ((code - 0x10000) & 0x3FF), 1);
				}
				else
					queue(window, msg::Char, code, 1);
			}
		}

		void translateMotion(const SDL_MouseMotionEvent& event)
		{
			const WindowHandle window = windowFromSdlId(event.windowID);
			if (window == WindowHandle::None)
				return;
			if (state().capture == WindowHandle::None)
				queue(window, msg::SetCursor, static_cast<WParam>(window), makeLParam(HitClient, msg::MouseMove));
			const WParam flags = buttonFlags(event.state) | modifierFlags(SDL_GetModState());
			queue(window, msg::MouseMove, flags, makeLParam(event.x, event.y));
		}

		void translateButton(const SDL_MouseButtonEvent& event)
		{
			const WindowHandle window = windowFromSdlId(event.windowID);
			if (window == WindowHandle::None)
				return;
			std::uint32_t down = 0;
			Uint32 mask = 0;
			switch (event.button)
			{
			case SDL_BUTTON_LEFT:
				down = msg::LButtonDown;
				mask = SDL_BUTTON_LMASK;
				break;
			case SDL_BUTTON_RIGHT:
				down = msg::RButtonDown;
				mask = SDL_BUTTON_RMASK;
				break;
			case SDL_BUTTON_MIDDLE:
				down = msg::MButtonDown;
				mask = SDL_BUTTON_MMASK;
				break;
			default:
				return;
			}
			const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
			// Up is down + 1, the double click down + 2. Every second click in a
			// row is a double click, and only for classes that ask for them.
			std::uint32_t message = pressed ? down : down + 1;
			if (pressed && event.clicks >= 2 && event.clicks % 2 == 0 &&
				(findWindow(window)->windowClass->style & classStyle::DoubleClicks))
				message = down + 2;

			Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
			buttons = pressed ? (buttons | mask) : (buttons & ~mask);
			const WParam flags = buttonFlags(buttons) | modifierFlags(SDL_GetModState());
			if (pressed && state().capture == WindowHandle::None)
				queue(window, msg::SetCursor, static_cast<WParam>(window), makeLParam(HitClient, static_cast<std::int32_t>(message)));
			queue(window, message, flags, makeLParam(event.x, event.y));
		}

		void translateWheel(const SDL_MouseWheelEvent& event)
		{
			const WindowHandle window = windowFromSdlId(event.windowID);
			if (window == WindowHandle::None || event.y == 0)
				return;
			const int notches = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.y : event.y;
			const int delta = std::clamp(notches * 120, -32768, 32767);
			const WParam wParam = (static_cast<WParam>(static_cast<std::uint16_t>(delta)) << 16) |
								  buttonFlags(SDL_GetMouseState(nullptr, nullptr)) | modifierFlags(SDL_GetModState());
			const Point screen = clientToScreen(window, Point{event.mouseX, event.mouseY});
			queue(window, msg::MouseWheel, wParam, makeLParam(screen.x, screen.y));
		}

		void translateWindowEvent(const SDL_WindowEvent& event)
		{
			const WindowHandle window = windowFromSdlId(event.windowID);
			if (window == WindowHandle::None)
				return;
			switch (event.event)
			{
			case SDL_WINDOWEVENT_CLOSE:
				queue(window, msg::Close, 0, 0);
				break;
			case SDL_WINDOWEVENT_FOCUS_GAINED:
				queue(window, msg::Activate, 1, 0);
				queue(window, msg::SetFocus, 0, 0);
				break;
			case SDL_WINDOWEVENT_FOCUS_LOST:
				queue(window, msg::Activate, 0, 0);
				queue(window, msg::KillFocus, 0, 0);
				break;
			default:
				break;
			}
		}

		// Device changes go to every window, in the order they were created.
		void broadcastDeviceChange(WParam change)
		{
			for (const auto& [id, record] : state().windows)
				queue(static_cast<WindowHandle>(id), msg::DeviceChange, change, 0);
		}
	}

	void translateEvent(const SDL_Event& event)
	{
		switch (event.type)
		{
		case SDL_KEYDOWN:
		case SDL_KEYUP:
			translateKey(event.key);
			break;
		case SDL_TEXTINPUT:
			translateText(event.text);
			break;
		case SDL_MOUSEMOTION:
			translateMotion(event.motion);
			break;
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP:
			translateButton(event.button);
			break;
		case SDL_MOUSEWHEEL:
			translateWheel(event.wheel);
			break;
		case SDL_WINDOWEVENT:
			translateWindowEvent(event.window);
			break;
		case SDL_JOYDEVICEADDED:
			broadcastDeviceChange(DeviceArrival);
			break;
		case SDL_JOYDEVICEREMOVED:
			broadcastDeviceChange(DeviceRemoveComplete);
			break;
		default:
			break;
		}
	}
}
