#pragma once
// Opening a source file at a line in the user's editor, for tools.

#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::core
{
	// Starts the editor named by VISUAL, else EDITOR, with "+LINE" and the
	// file, and minimises the engine's active window so that the editor comes
	// into view. False (with a warning in the log) when neither is set or the
	// editor cannot be started; the line goes to the editor unchanged.
	bool openSourceFile(sys::BaseStringView<char> filePath, std::uint32_t line);
}
