#pragma once
// The desktop's text clipboard. Text is UTF-8 here.

#include <optional>
#include <string>
#include <string_view>

namespace vl::platform
{
	// False when the window system offers no clipboard.
	bool isClipboardAvailable();
	bool hasClipboardText();
	// Empty when the clipboard holds no text or cannot be read.
	std::optional<std::string> getClipboardText();
	bool setClipboardText(std::string_view text);
}
