#pragma once
// Inside the window layer only: the records behind window handles, the
// thread's message queue and the translation of SDL events into messages.
// Nothing outside platform/window includes this file.

#include "platform/window/Window.h"

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace vl::platform::impl
{
	struct WindowRecord
	{
		SDL_Window* sdlWindow = nullptr;
		// Shared: a class that is unregistered lives on with its windows.
		std::shared_ptr<const WindowClass> windowClass;
		std::uint32_t style = 0;
		void* userData = nullptr;
		// Set while msg::Destroy is delivered, so the procedure cannot destroy
		// the window a second time.
		bool destroying = false;
	};

	struct LayerState
	{
		// Keyed by SDL's window id, which only grows: iteration follows the
		// order of creation.
		std::map<std::uint32_t, WindowRecord> windows;
		std::map<std::pair<std::string, InstanceHandle>, std::shared_ptr<const WindowClass>, std::less<>> classes;
		std::deque<Message> queue;
		WindowHandle capture = WindowHandle::None;
		std::string lastError;
		bool videoStarted = false;
		bool headless = false;
	};

	// Lives until the process ends; never destroyed, so exit handlers that run
	// while a message is being dispatched find it intact.
	LayerState& state();

	WindowRecord* findWindow(WindowHandle window);
	WindowHandle windowFromSdlId(std::uint32_t windowId);
	void setLastError(std::string text);
	// Sets the last error to SDL's text of its last failure.
	void setLastErrorFromSdl();

	// The virtual key of an SDL key, 0 for keys without one.
	std::uint16_t virtualKeyFromSdl(const SDL_Keysym& key) noexcept;

	// Appends the messages of one SDL event to the queue.
	void translateEvent(const SDL_Event& event);
}
