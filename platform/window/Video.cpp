#include "platform/window/Video.h"

#include "platform/window/WindowState.h"

#include <cstdlib>
#include <cstring>

namespace vl::platform
{
	namespace
	{
		bool isSet(const char* name)
		{
			const char* value = std::getenv(name);
			return value && *value;
		}

		bool startDriver(const char* driver)
		{
			if (driver)
				SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
			return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
		}
	}

	bool ensureVideo()
	{
		impl::LayerState& layer = impl::state();
		if (layer.videoStarted)
			return true;

		// The engine's crash handling owns the signals; window closes arrive as
		// close messages, never as a quit event.
		SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
		SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");

		const char* forced = std::getenv("VL_HEADLESS");
		const bool headlessForced = forced && std::strcmp(forced, "1") == 0;
		const bool noDisplay = !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY");

		bool started = false;
		if (headlessForced)
			started = startDriver("offscreen") || startDriver("dummy");
		else if (noDisplay && !isSet("SDL_VIDEODRIVER"))
			started = startDriver("offscreen") || startDriver("dummy");
		else
			started = startDriver(nullptr) || (noDisplay && (startDriver("offscreen") || startDriver("dummy")));
		if (!started)
		{
			impl::setLastErrorFromSdl();
			return false;
		}

		const char* driver = SDL_GetCurrentVideoDriver();
		layer.headless = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
		// Game controllers arriving and leaving become device-change messages;
		// a machine without joystick support simply has none.
		SDL_InitSubSystem(SDL_INIT_JOYSTICK);
		layer.videoStarted = true;
		return true;
	}

	bool isHeadless()
	{
		return ensureVideo() ? impl::state().headless : true;
	}
}
