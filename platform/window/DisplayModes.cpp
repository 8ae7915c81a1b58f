#include "platform/window/DisplayModes.h"

#include "platform/window/Video.h"
#include "platform/window/WindowState.h"

namespace vl::platform
{
	std::vector<DisplayMode> enumDisplayModes(int displayIndex)
	{
		std::vector<DisplayMode> modes;
		if (!ensureVideo())
			return modes;
		const int count = SDL_GetNumDisplayModes(displayIndex);
		if (count < 0)
		{
			impl::setLastErrorFromSdl();
			return modes;
		}
		SDL_DisplayMode mode{};
		for (int index = 0; index < count; ++index)
			if (SDL_GetDisplayMode(displayIndex, index, &mode) == 0)
				modes.push_back({mode.w, mode.h, mode.refresh_rate});
		// Some drivers list no modes at all; the one the display runs in is still one.
		if (modes.empty() && SDL_GetCurrentDisplayMode(displayIndex, &mode) == 0)
			modes.push_back({mode.w, mode.h, mode.refresh_rate});
		if (modes.empty())
			impl::setLastErrorFromSdl();
		return modes;
	}
}
