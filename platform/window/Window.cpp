#include "platform/window/Window.h"

#include "platform/window/Video.h"
#include "platform/window/WindowState.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vl::platform
{
	namespace impl
	{
		LayerState& state()
		{
			static LayerState* layer = new LayerState();
			return *layer;
		}

		WindowRecord* findWindow(WindowHandle window)
		{
			auto& windows = state().windows;
			const auto found = windows.find(static_cast<std::uint32_t>(window));
			return found == windows.end() ? nullptr : &found->second;
		}

		WindowHandle windowFromSdlId(std::uint32_t windowId)
		{
			return state().windows.contains(windowId) ? static_cast<WindowHandle>(windowId) : WindowHandle::None;
		}

		void setLastError(std::string text)
		{
			state().lastError = std::move(text);
		}

		void setLastErrorFromSdl()
		{
			setLastError(SDL_GetError());
		}
	}

	namespace
	{
		struct Frame
		{
			int left = 0;
			int top = 0;
			int right = 0;
			int bottom = 0;
		};

		bool hasFrame(std::uint32_t windowStyle)
		{
			return (windowStyle & style::Caption) == style::Caption;
		}

		// The desktop's frame around the window; none for a borderless window
		// and where the driver cannot tell (headless).
		Frame frameOf(const impl::WindowRecord& record)
		{
			Frame frame;
			if (!hasFrame(record.style))
				return frame;
			if (SDL_GetWindowBordersSize(record.sdlWindow, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
				return Frame{};
			return frame;
		}

		// SDL places and sizes the client area.
		void placeClientArea(const impl::WindowRecord& record, const Rect& outer, std::uint32_t flags)
		{
			const Frame frame = frameOf(record);
			if (!(flags & swp::NoMove))
				SDL_SetWindowPosition(record.sdlWindow, outer.x + frame.left, outer.y + frame.top);
			if (!(flags & swp::NoSize))
				SDL_SetWindowSize(record.sdlWindow, std::max(1, outer.width - frame.left - frame.right),
					std::max(1, outer.height - frame.top - frame.bottom));
		}

		// A desktop adds the frame some time after it is asked to and reports
		// its size through events. Waits for that report, for a fifth of a
		// second at most (a desktop without a window manager never sends one).
		void awaitFrame(const impl::WindowRecord& record)
		{
			if (impl::state().headless)
				return;
			for (int attempt = 0; attempt < 20; ++attempt)
			{
				SDL_PumpEvents();
				const Frame frame = frameOf(record);
				if (frame.left || frame.top || frame.right || frame.bottom)
					return;
				SDL_Delay(10);
			}
		}

		void removeQueuedMessages(WindowHandle window)
		{
			auto& queue = impl::state().queue;
			queue.erase(std::remove_if(queue.begin(), queue.end(), [window](const Message& message) { return message.window == window; }),
				queue.end());
		}
	}

	bool registerWindowClass(const WindowClass& windowClass)
	{
		if (windowClass.name.empty() || !windowClass.procedure)
		{
			impl::setLastError("A window class needs a name and a procedure.");
			return false;
		}
		auto& classes = impl::state().classes;
		auto key = std::make_pair(windowClass.name, windowClass.instance);
		if (classes.contains(key))
		{
			impl::setLastError("Class already exists.");
			return false;
		}
		classes.emplace(std::move(key), std::make_shared<const WindowClass>(windowClass));
		return true;
	}

	bool unregisterWindowClass(std::string_view name, InstanceHandle instance)
	{
		auto& classes = impl::state().classes;
		const auto found = classes.find(std::make_pair(std::string(name), instance));
		if (found == classes.end())
		{
			impl::setLastError("Class does not exist.");
			return false;
		}
		classes.erase(found);
		return true;
	}

	WindowHandle createWindow(std::string_view className, std::string_view title, std::uint32_t windowStyle, const Rect& rect,
		InstanceHandle instance)
	{
		if (!ensureVideo())
			return WindowHandle::None;
		impl::LayerState& layer = impl::state();
		const auto found = layer.classes.find(std::make_pair(std::string(className), instance));
		if (found == layer.classes.end())
		{
			impl::setLastError("Cannot find window class.");
			return WindowHandle::None;
		}

		Uint32 flags = (windowStyle & style::Visible) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
		if (!hasFrame(windowStyle))
			flags |= SDL_WINDOW_BORDERLESS;
		SDL_Window* sdlWindow = SDL_CreateWindow(std::string(title).c_str(), rect.x, rect.y, std::max(1, rect.width),
			std::max(1, rect.height), flags);
		if (!sdlWindow)
		{
			impl::setLastErrorFromSdl();
			return WindowHandle::None;
		}

		const std::uint32_t id = SDL_GetWindowID(sdlWindow);
		impl::WindowRecord& record = layer.windows[id];
		record.sdlWindow = sdlWindow;
		record.windowClass = found->second;
		record.style = windowStyle;
		if (const IconHandle& icon = record.windowClass->icon)
			SDL_SetWindowIcon(sdlWindow, static_cast<SDL_Surface*>(icon->GetSurface()));
		// A framed window learns its frame only once it is shown.
		if (hasFrame(windowStyle))
		{
			awaitFrame(record);
			placeClientArea(record, rect, 0);
		}
		return static_cast<WindowHandle>(id);
	}

	bool destroyWindow(WindowHandle window)
	{
		impl::WindowRecord* record = impl::findWindow(window);
		if (!record || record->destroying)
			return false;
		record->destroying = true;
		sendMessage(window, msg::Destroy, 0, 0);
		// The procedure may have run any code; look the record up again (the
		// flag keeps it from being removed meanwhile).
		record = impl::findWindow(window);
		if (!record)
			return false;
		SDL_DestroyWindow(record->sdlWindow);
		impl::state().windows.erase(static_cast<std::uint32_t>(window));
		if (impl::state().capture == window)
			releaseCapture();
		removeQueuedMessages(window);
		return true;
	}

	bool isWindow(WindowHandle window)
	{
		return impl::findWindow(window) != nullptr;
	}

	void setWindowUserData(WindowHandle window, void* data)
	{
		if (impl::WindowRecord* record = impl::findWindow(window))
			record->userData = data;
	}

	void* getWindowUserData(WindowHandle window)
	{
		const impl::WindowRecord* record = impl::findWindow(window);
		return record ? record->userData : nullptr;
	}

	std::uint32_t getWindowStyle(WindowHandle window)
	{
		const impl::WindowRecord* record = impl::findWindow(window);
		return record ? record->style : 0;
	}

	void setWindowStyle(WindowHandle window, std::uint32_t windowStyle)
	{
		impl::WindowRecord* record = impl::findWindow(window);
		if (!record)
			return;
		const bool framed = hasFrame(windowStyle);
		const bool wasFramed = hasFrame(record->style);
		record->style = windowStyle;
		if (framed != wasFramed)
		{
			SDL_SetWindowBordered(record->sdlWindow, framed ? SDL_TRUE : SDL_FALSE);
			if (framed)
				awaitFrame(*record);
		}
		if (windowStyle & style::Visible)
			SDL_ShowWindow(record->sdlWindow);
		else
			SDL_HideWindow(record->sdlWindow);
	}

	Rect getWindowRect(WindowHandle window)
	{
		const impl::WindowRecord* record = impl::findWindow(window);
		if (!record)
			return {};
		const Frame frame = frameOf(*record);
		Rect rect;
		SDL_GetWindowPosition(record->sdlWindow, &rect.x, &rect.y);
		SDL_GetWindowSize(record->sdlWindow, &rect.width, &rect.height);
		return {rect.x - frame.left, rect.y - frame.top, rect.width + frame.left + frame.right, rect.height + frame.top + frame.bottom};
	}

	Rect getClientRect(WindowHandle window)
	{
		Rect rect;
		if (const impl::WindowRecord* record = impl::findWindow(window))
			SDL_GetWindowSize(record->sdlWindow, &rect.width, &rect.height);
		return rect;
	}

	Point clientToScreen(WindowHandle window, Point point)
	{
		const impl::WindowRecord* record = impl::findWindow(window);
		if (!record)
			return point;
		Point origin;
		SDL_GetWindowPosition(record->sdlWindow, &origin.x, &origin.y);
		return {origin.x + point.x, origin.y + point.y};
	}

	bool setWindowPos(WindowHandle window, const Rect& rect, std::uint32_t flags)
	{
		const impl::WindowRecord* record = impl::findWindow(window);
		if (!record)
			return false;
		placeClientArea(*record, rect, flags);
		return true;
	}

	Rect adjustWindowRect(WindowHandle window, const Rect& rect, std::uint32_t windowStyle)
	{
		const impl::WindowRecord* record = impl::findWindow(window);
		if (!record || !hasFrame(windowStyle))
			return rect;
		impl::WindowRecord framed = *record;
		framed.style = windowStyle;
		const Frame frame = frameOf(framed);
		return {rect.x - frame.left, rect.y - frame.top, rect.width + frame.left + frame.right, rect.height + frame.top + frame.bottom};
	}

	bool setWindowText(WindowHandle window, std::string_view title)
	{
		const impl::WindowRecord* record = impl::findWindow(window);
		if (!record)
			return false;
		SDL_SetWindowTitle(record->sdlWindow, std::string(title).c_str());
		return true;
	}

	std::string getWindowText(WindowHandle window)
	{
		const impl::WindowRecord* record = impl::findWindow(window);
		return record ? std::string(SDL_GetWindowTitle(record->sdlWindow)) : std::string();
	}

	bool isForegroundWindow(WindowHandle window)
	{
		const impl::WindowRecord* record = impl::findWindow(window);
		if (!record)
			return false;
		return impl::state().headless || SDL_GetKeyboardFocus() == record->sdlWindow;
	}

	bool setForegroundWindow(WindowHandle window)
	{
		const impl::WindowRecord* record = impl::findWindow(window);
		if (!record)
			return false;
		SDL_RaiseWindow(record->sdlWindow);
		return true;
	}

	WindowHandle getActiveWindow()
	{
		if (!impl::state().videoStarted)
			return WindowHandle::None;
		SDL_Window* focused = SDL_GetKeyboardFocus();
		return focused ? impl::windowFromSdlId(SDL_GetWindowID(focused)) : WindowHandle::None;
	}

	void minimizeWindow(WindowHandle window)
	{
		if (const impl::WindowRecord* record = impl::findWindow(window))
			SDL_MinimizeWindow(record->sdlWindow);
	}

	void setCapture(WindowHandle window)
	{
		if (!impl::findWindow(window))
			return;
		impl::state().capture = window;
		// Refused without keyboard focus (always headless); the window still
		// counts as capturing, as it gets every mouse message it can be given.
		SDL_CaptureMouse(SDL_TRUE);
	}

	void releaseCapture()
	{
		impl::LayerState& layer = impl::state();
		if (layer.capture == WindowHandle::None)
			return;
		layer.capture = WindowHandle::None;
		SDL_CaptureMouse(SDL_FALSE);
	}

	LResult sendMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
	{
		const impl::WindowRecord* record = impl::findWindow(window);
		if (!record)
			return 0;
		// The procedure may destroy the window, and with it the record.
		const WindowProcedure procedure = record->windowClass->procedure;
		return procedure(window, message, wParam, lParam);
	}

	LResult defWindowProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
	{
		if (message == msg::Close)
			destroyWindow(window);
		return 0;
	}

	void postQuitMessage(int exitCode)
	{
		impl::state().queue.push_back(Message{WindowHandle::None, msg::Quit, static_cast<WParam>(exitCode), 0});
	}

	bool peekMessage(Message& message)
	{
		impl::LayerState& layer = impl::state();
		// Without the window system started there are no system events.
		SDL_Event event;
		while (layer.queue.empty() && layer.videoStarted && SDL_PollEvent(&event))
			impl::translateEvent(event);
		if (layer.queue.empty())
			return false;
		message = layer.queue.front();
		layer.queue.pop_front();
		return true;
	}

	LResult dispatchMessage(const Message& message)
	{
		if (message.message == msg::Quit)
			return 0;
		return sendMessage(message.window, message.message, message.wParam, message.lParam);
	}

	std::vector<DisplayInfo> enumDisplays()
	{
		std::vector<DisplayInfo> displays;
		if (!ensureVideo())
			return displays;
		const int count = SDL_GetNumVideoDisplays();
		for (int index = 0; index < count; ++index)
		{
			SDL_Rect bounds{};
			if (SDL_GetDisplayBounds(index, &bounds) != 0)
				continue;
			SDL_Rect usable = bounds;
			if (SDL_GetDisplayUsableBounds(index, &usable) != 0)
				usable = bounds;
			DisplayInfo display;
			display.monitor = {bounds.x, bounds.y, bounds.w, bounds.h};
			display.work = {usable.x, usable.y, usable.w, usable.h};
			// 96 dots per inch is 100 %; desktops do not scale below that.
			float dpi = 0.0f;
			if (SDL_GetDisplayDPI(index, &dpi, nullptr, nullptr) == 0 && dpi > 0.0f)
				display.scalePercent = std::max<std::uint32_t>(100, static_cast<std::uint32_t>(std::lround(dpi * 100.0f / 96.0f)));
			// SDL lists the primary display first.
			display.primary = index == 0;
			displays.push_back(display);
		}
		return displays;
	}

	std::string getLastErrorText()
	{
		return impl::state().lastError;
	}
}
