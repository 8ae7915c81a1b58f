#include "platform/window/MessageBox.h"

#include "platform/window/Video.h"
#include "platform/window/WindowState.h"

#include <cstdio>
#include <string>

namespace vl::platform
{
	namespace
	{
		MessageBoxLogCallback s_logCallback = nullptr;

		struct ButtonSet
		{
			int ids[3];
			const char* texts[3];
			int count;
			// The button that closing the box or Escape chooses; 0 for none.
			int escapeId;
		};

		ButtonSet buttonsOf(std::uint32_t type)
		{
			switch (type & 0xF)
			{
			case mb::OkCancel:
				return {{id::Ok, id::Cancel}, {"OK", "Cancel"}, 2, id::Cancel};
			case mb::YesNoCancel:
				return {{id::Yes, id::No, id::Cancel}, {"Yes", "No", "Cancel"}, 3, id::Cancel};
			case mb::YesNo:
				return {{id::Yes, id::No}, {"Yes", "No"}, 2, 0};
			case mb::RetryCancel:
				return {{id::Retry, id::Cancel}, {"Retry", "Cancel"}, 2, id::Cancel};
			default:
				return {{id::Ok}, {"OK"}, 1, id::Ok};
			}
		}

		int defaultIndex(std::uint32_t type, const ButtonSet& buttons)
		{
			const int index = (type & mb::DefaultButton3) ? 2 : (type & mb::DefaultButton2) ? 1 : 0;
			return index < buttons.count ? index : 0;
		}

		Uint32 iconFlags(std::uint32_t type)
		{
			switch (type & 0xF0)
			{
			case mb::IconError:
				return SDL_MESSAGEBOX_ERROR;
			case mb::IconWarning:
				return SDL_MESSAGEBOX_WARNING;
			default:
				return SDL_MESSAGEBOX_INFORMATION;
			}
		}

		void logBox(std::string_view caption, std::string_view text, std::uint32_t type)
		{
			if (s_logCallback)
				s_logCallback(caption, text, type);
			else
				std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(), static_cast<int>(text.size()),
					text.data());
		}
	}

	void setMessageBoxLogCallback(MessageBoxLogCallback callback) noexcept
	{
		s_logCallback = callback;
	}

	int showMessageBox(WindowHandle owner, std::string_view text, std::string_view caption, std::uint32_t type)
	{
		const ButtonSet buttons = buttonsOf(type);
		const int defaultButton = defaultIndex(type, buttons);
		if (!ensureVideo() || isHeadless())
		{
			logBox(caption, text, type);
			return buttons.ids[defaultButton];
		}

		SDL_MessageBoxButtonData buttonData[3] = {};
		for (int i = 0; i < buttons.count; ++i)
		{
			buttonData[i].buttonid = buttons.ids[i];
			buttonData[i].text = buttons.texts[i];
			if (i == defaultButton)
				buttonData[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
			if (buttons.ids[i] == buttons.escapeId)
				buttonData[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
		}
		const std::string captionText(caption);
		const std::string messageText(text);
		const impl::WindowRecord* ownerRecord = impl::findWindow(owner);
		SDL_MessageBoxData data{};
		data.flags = iconFlags(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
		data.window = ownerRecord ? ownerRecord->sdlWindow : nullptr;
		data.title = captionText.c_str();
		data.message = messageText.c_str();
		data.numbuttons = buttons.count;
		data.buttons = buttonData;

		int chosen = -1;
		if (SDL_ShowMessageBox(&data, &chosen) != 0)
		{
			impl::setLastErrorFromSdl();
			logBox(caption, text, type);
			return buttons.ids[defaultButton];
		}
		// Closed without a choice: the box's cancelling button, else the default.
		if (chosen < 0)
			return buttons.escapeId ? buttons.escapeId : buttons.ids[defaultButton];
		return chosen;
	}
}
