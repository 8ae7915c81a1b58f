#include "engine/Gfx/DebugPrint.h"

#include "engine/Gfx/Log.h"

namespace vl::gfx
{
	void debugPrint(std::u16string&& text, bool log, float duration, const Color& color)
	{
		if (log)
			Log::Info(nullptr, "{}", text);
		// The on-screen list belongs to the debug-print game system, which
		// joins with the graphics area's render passes; until one runs, the
		// text is dropped here.
		(void)duration;
		(void)color;
	}
}
