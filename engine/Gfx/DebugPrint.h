#pragma once
// Short texts for developers on top of the game picture:
//
//     gfx::debugPrint(u"QuickSave created.", true, 2.0f, {1, 1, 1, 1});
//
// With `log` the text is written to the "GFX" log at Info level first. The
// texts are shown by the debug-print game system of the running game and its
// render pass; while no such system runs (no renderer, no game) a text is
// only logged.

#include "engine/Gfx/Color.h"

#include <string>

namespace vl::gfx
{
	void debugPrint(std::u16string&& text, bool log, float duration, const Color& color);
}
