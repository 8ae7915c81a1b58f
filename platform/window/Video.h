#pragma once
// The window system behind the layer. It starts on first use: on a desktop
// SDL picks its driver; without a display (neither DISPLAY nor
// WAYLAND_DISPLAY set), or with VL_HEADLESS=1, the layer runs headless on
// SDL's offscreen driver (its dummy driver when offscreen cannot start):
// windows exist but nobody sees them, and message boxes only log.

namespace vl::platform
{
	// Starts the window system once; false (with getLastErrorText set) when
	// no driver could start. Every other function of the layer calls it.
	bool ensureVideo();
	// True when the layer runs without a display.
	bool isHeadless();
}
