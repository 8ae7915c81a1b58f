#include "sdk/System/MessagePump.h"

#include "platform/window/Window.h"

namespace vl::sys
{
	bool pumpMessages()
	{
		bool quit = false;
		platform::Message message;
		while (platform::peekMessage(message))
		{
			// The quit message is dispatched like the others (it reaches no window).
			if (message.message == platform::msg::Quit)
				quit = true;
			platform::dispatchMessage(message);
		}
		return quit;
	}
}
