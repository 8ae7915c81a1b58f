#include "platform/window/VirtualKeys.h"

#include "platform/window/WindowState.h"

#include <array>

namespace vl::platform::impl
{
	namespace
	{
		struct KeyPair
		{
			SDL_Scancode scancode;
			std::uint16_t virtualKey;
		};

		// Every key by its place on the keyboard. Letters and digits come from
		// the layout first (see virtualKeyFromSdl); this table places the
		// rest, punctuation by its place on a US keyboard.
		constexpr KeyPair keyTable[] = {
			{SDL_SCANCODE_RETURN, vk::Return},
			{SDL_SCANCODE_ESCAPE, vk::Escape},
			{SDL_SCANCODE_BACKSPACE, vk::Back},
			{SDL_SCANCODE_TAB, vk::Tab},
			{SDL_SCANCODE_SPACE, vk::Space},
			{SDL_SCANCODE_MINUS, vk::OemMinus},
			{SDL_SCANCODE_EQUALS, vk::OemPlus},
			{SDL_SCANCODE_LEFTBRACKET, vk::Oem4},
			{SDL_SCANCODE_RIGHTBRACKET, vk::Oem6},
			{SDL_SCANCODE_BACKSLASH, vk::Oem5},
			{SDL_SCANCODE_NONUSHASH, vk::Oem5},
			{SDL_SCANCODE_SEMICOLON, vk::Oem1},
			{SDL_SCANCODE_APOSTROPHE, vk::Oem7},
			{SDL_SCANCODE_GRAVE, vk::Oem3},
			{SDL_SCANCODE_COMMA, vk::OemComma},
			{SDL_SCANCODE_PERIOD, vk::OemPeriod},
			{SDL_SCANCODE_SLASH, vk::Oem2},
			{SDL_SCANCODE_CAPSLOCK, vk::Capital},
			{SDL_SCANCODE_PRINTSCREEN, vk::Snapshot},
			{SDL_SCANCODE_SCROLLLOCK, vk::Scroll},
			{SDL_SCANCODE_PAUSE, vk::Pause},
			{SDL_SCANCODE_INSERT, vk::Insert},
			{SDL_SCANCODE_HOME, vk::Home},
			{SDL_SCANCODE_PAGEUP, vk::Prior},
			{SDL_SCANCODE_DELETE, vk::Delete},
			{SDL_SCANCODE_END, vk::End},
			{SDL_SCANCODE_PAGEDOWN, vk::Next},
			{SDL_SCANCODE_RIGHT, vk::Right},
			{SDL_SCANCODE_LEFT, vk::Left},
			{SDL_SCANCODE_DOWN, vk::Down},
			{SDL_SCANCODE_UP, vk::Up},
			{SDL_SCANCODE_NUMLOCKCLEAR, vk::NumLock},
			{SDL_SCANCODE_KP_DIVIDE, vk::Divide},
			{SDL_SCANCODE_KP_MULTIPLY, vk::Multiply},
			{SDL_SCANCODE_KP_MINUS, vk::Subtract},
			{SDL_SCANCODE_KP_PLUS, vk::Add},
			{SDL_SCANCODE_KP_ENTER, vk::Return},
			{SDL_SCANCODE_KP_1, vk::Numpad0 + 1},
			{SDL_SCANCODE_KP_2, vk::Numpad0 + 2},
			{SDL_SCANCODE_KP_3, vk::Numpad0 + 3},
			{SDL_SCANCODE_KP_4, vk::Numpad0 + 4},
			{SDL_SCANCODE_KP_5, vk::Numpad0 + 5},
			{SDL_SCANCODE_KP_6, vk::Numpad0 + 6},
			{SDL_SCANCODE_KP_7, vk::Numpad0 + 7},
			{SDL_SCANCODE_KP_8, vk::Numpad0 + 8},
			{SDL_SCANCODE_KP_9, vk::Numpad0 + 9},
			{SDL_SCANCODE_KP_0, vk::Numpad0},
			{SDL_SCANCODE_KP_PERIOD, vk::Decimal},
			{SDL_SCANCODE_KP_COMMA, vk::Separator},
			{SDL_SCANCODE_NONUSBACKSLASH, vk::Oem102},
			{SDL_SCANCODE_APPLICATION, vk::Apps},
			{SDL_SCANCODE_MENU, vk::Apps},
			{SDL_SCANCODE_EXECUTE, vk::Execute},
			{SDL_SCANCODE_HELP, vk::Help},
			{SDL_SCANCODE_SELECT, vk::Select},
			{SDL_SCANCODE_CLEAR, vk::Clear},
			{SDL_SCANCODE_MUTE, vk::VolumeMute},
			{SDL_SCANCODE_VOLUMEUP, vk::VolumeUp},
			{SDL_SCANCODE_VOLUMEDOWN, vk::VolumeDown},
			{SDL_SCANCODE_LCTRL, vk::Control},
			{SDL_SCANCODE_RCTRL, vk::Control},
			{SDL_SCANCODE_LSHIFT, vk::Shift},
			{SDL_SCANCODE_RSHIFT, vk::Shift},
			{SDL_SCANCODE_LALT, vk::Menu},
			{SDL_SCANCODE_RALT, vk::Menu},
			{SDL_SCANCODE_LGUI, vk::LeftWindows},
			{SDL_SCANCODE_RGUI, vk::RightWindows},
			{SDL_SCANCODE_AUDIONEXT, vk::MediaNextTrack},
			{SDL_SCANCODE_AUDIOPREV, vk::MediaPreviousTrack},
			{SDL_SCANCODE_AUDIOSTOP, vk::MediaStop},
			{SDL_SCANCODE_AUDIOPLAY, vk::MediaPlayPause},
			{SDL_SCANCODE_AUDIOMUTE, vk::VolumeMute},
			{SDL_SCANCODE_MEDIASELECT, vk::LaunchMediaSelect},
			{SDL_SCANCODE_MAIL, vk::LaunchMail},
			{SDL_SCANCODE_AC_SEARCH, vk::BrowserSearch},
			{SDL_SCANCODE_AC_HOME, vk::BrowserHome},
			{SDL_SCANCODE_AC_BACK, vk::BrowserBack},
			{SDL_SCANCODE_AC_FORWARD, vk::BrowserForward},
			{SDL_SCANCODE_AC_STOP, vk::BrowserStop},
			{SDL_SCANCODE_AC_REFRESH, vk::BrowserRefresh},
			{SDL_SCANCODE_AC_BOOKMARKS, vk::BrowserFavorites},
			{SDL_SCANCODE_SLEEP, vk::Sleep},
			{SDL_SCANCODE_APP1, vk::LaunchApp1},
			{SDL_SCANCODE_APP2, vk::LaunchApp2},
		};

		// The table spread over all scancodes, for one lookup per key.
		const std::array<std::uint16_t, SDL_NUM_SCANCODES>& scancodeKeys()
		{
			static const std::array<std::uint16_t, SDL_NUM_SCANCODES> keys = []
			{
				std::array<std::uint16_t, SDL_NUM_SCANCODES> result{};
				for (int i = 0; i < 26; ++i)
					result[SDL_SCANCODE_A + i] = static_cast<std::uint16_t>('A' + i);
				// The digit row runs 1 to 9, then 0.
				for (int i = 0; i < 9; ++i)
					result[SDL_SCANCODE_1 + i] = static_cast<std::uint16_t>('1' + i);
				result[SDL_SCANCODE_0] = '0';
				for (int i = 0; i < 12; ++i)
					result[SDL_SCANCODE_F1 + i] = static_cast<std::uint16_t>(vk::F1 + i);
				for (int i = 0; i < 12; ++i)
					result[SDL_SCANCODE_F13 + i] = static_cast<std::uint16_t>(vk::F1 + 12 + i);
				for (const KeyPair& pair : keyTable)
					result[pair.scancode] = pair.virtualKey;
				return result;
			}();
			return keys;
		}
	}

	std::uint16_t virtualKeyFromSdl(const SDL_Keysym& key) noexcept
	{
		// Letters and digits follow the layout, as the key's character says.
		const SDL_Keycode code = key.sym;
		if (code >= SDLK_a && code <= SDLK_z)
			return static_cast<std::uint16_t>('A' + (code - SDLK_a));
		if (code >= SDLK_0 && code <= SDLK_9)
			return static_cast<std::uint16_t>(code);
		if (key.scancode < 0 || key.scancode >= SDL_NUM_SCANCODES)
			return 0;
		return scancodeKeys()[key.scancode];
	}
}
