#include "platform/window/Clipboard.h"

#include "platform/window/Video.h"
#include "platform/window/WindowState.h"

namespace vl::platform
{
	// SDL keeps the text itself where the desktop has no clipboard (headless
	// drivers), so a clipboard exists whenever the window system runs.
	bool isClipboardAvailable()
	{
		return ensureVideo();
	}

	bool hasClipboardText()
	{
		return ensureVideo() && SDL_HasClipboardText() == SDL_TRUE;
	}

	std::optional<std::string> getClipboardText()
	{
		if (!hasClipboardText())
			return std::nullopt;
		char* text = SDL_GetClipboardText();
		if (!text)
			return std::nullopt;
		std::string result(text);
		SDL_free(text);
		return result;
	}

	bool setClipboardText(std::string_view text)
	{
		if (!ensureVideo())
			return false;
		if (SDL_SetClipboardText(std::string(text).c_str()) != 0)
		{
			impl::setLastErrorFromSdl();
			return false;
		}
		return true;
	}
}
