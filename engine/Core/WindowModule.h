#pragma once
// The engine's windows: the module learns the displays when it is made,
// registers window classes, creates the windows and destroys them with
// itself. Its window procedure turns the messages of those windows into the
// typed messages of the engine's message handler: keyboard, mouse, focus,
// activation, device changes and the close request.

#include "engine/Core/Window.h"
#include "platform/window/WindowTypes.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::core
{
	class MessageHandler;

	struct MonitorInfo
	{
		struct Rect
		{
			std::int32_t x = 0;
			std::int32_t y = 0;
			std::int32_t width = 0;
			std::int32_t height = 0;
		};

		// The whole display, in desktop coordinates.
		Rect monitor;
		// The display without the desktop's panels.
		Rect work;
		// 1 / (scale percentage / 100): 0.6667 for a display at 150 %.
		float inverseScale = 1.0f;
	};

	class WindowModule
	{
	public:
		struct Rect
		{
			std::int32_t x = 0;
			std::int32_t y = 0;
			std::int32_t width = 0;
			std::int32_t height = 0;
		};

		// Learns the displays, the primary one first. Message boxes shown
		// headless are logged to "CORE" from now on.
		WindowModule(platform::InstanceHandle instance, MessageHandler* messageHandler);
		// Unregisters its classes, then destroys its windows, the newest first.
		~WindowModule();
		WindowModule(const WindowModule&) = delete;
		WindowModule& operator=(const WindowModule&) = delete;

		// A window of the class "MainClass" over the primary display.
		Window* CreateMainWindow(sys::WStringView title, bool editorFlags);
		// The new window, owned by the module; null when the class cannot be
		// registered (logged). Throws vl::ApiException when the window cannot
		// be created.
		Window* CreateWindow(sys::WStringView className, sys::WStringView title, const Rect& rect, bool editorFlags);

		sys::ArrayView<const MonitorInfo, std::uint8_t> GetMonitors() const noexcept { return m_vMonitors; }

	private:
		platform::InstanceHandle m_instance;
		MessageHandler* m_pMessageHandler;
		sys::Vector<MonitorInfo, std::uint8_t> m_vMonitors;
		sys::HashSet<std::u16string> m_sClassNames;
		sys::Vector<sys::Pointer<Window>, std::uint8_t> m_vWindows;
	};
}
