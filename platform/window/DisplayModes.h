#pragma once
// The modes a display can be driven in, as the window system reports them.

#include <cstdint>
#include <vector>

namespace vl::platform
{
	struct DisplayMode
	{
		std::int32_t width = 0;
		std::int32_t height = 0;
		// Hertz; 0 when the system does not say.
		std::int32_t refreshRate = 0;
	};

	// The modes of the display (an index into enumDisplays), in the system's
	// order (largest first); its current mode alone when it lists none.
	// Empty when the display does not exist or the window system cannot
	// start (getLastErrorText tells why).
	std::vector<DisplayMode> enumDisplayModes(int displayIndex);
}
