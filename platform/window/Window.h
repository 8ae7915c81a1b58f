#pragma once
// Windows and their messages. A window belongs to a registered class, whose
// procedure receives every message of the window: messages sent with
// sendMessage at once, and those the system produces (keys, text, mouse,
// focus, close requests, device changes) when the thread pumps the queue
// with peekMessage and dispatchMessage. All of it runs on the thread that
// created the windows; nothing is locked.
//
// A window with both caption bits in its style has a frame; every other
// window is borderless. A borderless window over a whole display is the
// engine's full screen: the layer never switches a display's mode.

#include "platform/window/Icon.h"
#include "platform/window/WindowTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl::platform
{
	struct WindowClass
	{
		std::string name;
		std::uint32_t style = 0;
		WindowProcedure procedure = nullptr;
		InstanceHandle instance = nullptr;
		// Shown by every window of the class; may be empty.
		IconHandle icon;
	};

	// Fails when a class of that name is already registered for the instance,
	// or when the name or the procedure is missing.
	bool registerWindowClass(const WindowClass& windowClass);
	// Windows of the class that still exist keep working.
	bool unregisterWindowClass(std::string_view name, InstanceHandle instance);

	// Creates the window with the class's procedure; `rect` is the outer
	// rectangle. Returns None on failure (getLastErrorText tells why).
	WindowHandle createWindow(std::string_view className, std::string_view title, std::uint32_t windowStyle, const Rect& rect,
		InstanceHandle instance);
	// Sends msg::Destroy to the window's procedure, then removes the window.
	bool destroyWindow(WindowHandle window);
	bool isWindow(WindowHandle window);

	// The value the window's procedure reads back; null until set.
	void setWindowUserData(WindowHandle window, void* data);
	void* getWindowUserData(WindowHandle window);

	std::uint32_t getWindowStyle(WindowHandle window);
	// Adds or removes the frame at once, keeping the client area in place.
	void setWindowStyle(WindowHandle window, std::uint32_t windowStyle);

	// The outer rectangle, frame included.
	Rect getWindowRect(WindowHandle window);
	// The client area's size at (0, 0).
	Rect getClientRect(WindowHandle window);
	Point clientToScreen(WindowHandle window, Point point);
	// Places the outer rectangle; swp flags leave position or size alone.
	bool setWindowPos(WindowHandle window, const Rect& rect, std::uint32_t flags);
	// The outer rectangle a window of the style needs for the client area
	// `rect`, with the frame sizes of `window`'s desktop (none without a frame,
	// none where the desktop reports none).
	Rect adjustWindowRect(WindowHandle window, const Rect& rect, std::uint32_t windowStyle);

	// Titles are UTF-8.
	bool setWindowText(WindowHandle window, std::string_view title);
	std::string getWindowText(WindowHandle window);

	// The foreground window is the one with keyboard focus; headless, every
	// window counts as foreground.
	bool isForegroundWindow(WindowHandle window);
	bool setForegroundWindow(WindowHandle window);
	// The window of this thread with keyboard focus, or None.
	WindowHandle getActiveWindow();
	void minimizeWindow(WindowHandle window);

	// While captured, mouse messages keep coming to the window when the
	// pointer leaves it.
	void setCapture(WindowHandle window);
	void releaseCapture();

	// Calls the window's procedure at once and returns its result; 0 for an
	// invalid window.
	LResult sendMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);
	// What a window does with a message its procedure does not handle:
	// msg::Close destroys the window; everything else is ignored (0).
	LResult defWindowProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);
	// Queues msg::Quit with the exit code.
	void postQuitMessage(int exitCode);

	// Removes the next message of the thread's queue into `message`; false
	// when the queue is empty. Never blocks. System events are turned into
	// messages here, each event into its messages in order (a key press with
	// a character into the key message, then msg::Char).
	bool peekMessage(Message& message);
	// Calls the procedure of the message's window; 0 for msg::Quit and for
	// messages of windows destroyed meanwhile.
	LResult dispatchMessage(const Message& message);

	struct DisplayInfo
	{
		// The whole display and the part not taken by panels, in desktop coordinates.
		Rect monitor;
		Rect work;
		// The display's scale in percent (100 when the desktop reports none).
		std::uint32_t scalePercent = 100;
		bool primary = false;
	};

	// Every display, in the system's order.
	std::vector<DisplayInfo> enumDisplays();

	// The text of the last failure of this layer (from the window system).
	std::string getLastErrorText();
}
