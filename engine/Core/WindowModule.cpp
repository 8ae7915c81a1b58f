#include "engine/Core/WindowModule.h"

#include "engine/Api/ApiException.h"
#include "engine/Core/Log.h"
#include "engine/Core/MessageHandler.h"
#include "engine/Core/Messages.h"
#include "platform/window/Icon.h"
#include "platform/window/MessageBox.h"
#include "platform/window/VirtualKeys.h"
#include "platform/window/Window.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <cstdlib>
#include <limits>

namespace vl::core
{
	namespace
	{
		constexpr sys::WStringView MainClassName = u"MainClass";
		constexpr std::uint32_t MainClassStyle =
			platform::classStyle::VerticalRedraw | platform::classStyle::HorizontalRedraw | platform::classStyle::DoubleClicks;
		// A pop-up window without caption (full screen); the low bit 0x8 is
		// part of the engine's window style as well.
		constexpr std::uint32_t CreateStyle = platform::style::Popup | platform::style::Visible | 0x8u;
		constexpr std::size_t MaxClassTitleLength = 255;

		// A client coordinate scaled to the screen size the listeners answered.
		// A window without client area (minimised) gives 0 instead of a
		// division by zero.
		std::int32_t toScreen(std::int32_t screenExtent, std::int32_t clientExtent, std::int16_t position)
		{
			if (clientExtent <= 0)
				return 0;
			const float scaled = static_cast<float>(screenExtent) / static_cast<float>(clientExtent) * static_cast<float>(position);
			constexpr float limit = 2147483520.0f;
			if (!(scaled > -limit && scaled < limit))
				return scaled > 0.0f ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
			return static_cast<std::int32_t>(scaled);
		}

		platform::LResult windowProcedure(platform::WindowHandle window, std::uint32_t message, platform::WParam wParam,
			platform::LParam lParam)
		{
			auto* handler = static_cast<MessageHandler*>(platform::getWindowUserData(window));
			if (!handler)
				return platform::defWindowProc(window, message, wParam, lParam);

			namespace msg = platform::msg;
			const std::uint16_t key = platform::lowWord(wParam);
			switch (message)
			{
			case msg::Destroy:
				platform::postQuitMessage(0);
				return 0;
			case msg::Activate:
				if (Window::IsFullscreen(window))
					handler->Send(ActivateMsg(platform::lowWord(wParam) != 0));
				break;
			case msg::SetFocus:
				handler->Send(SetFocusMsg(true));
				break;
			case msg::KillFocus:
				handler->Send(SetFocusMsg(false));
				break;
			case msg::Close:
			{
				CloseMsg close;
				close.allow = true;
				handler->Send(close);
				// The process ends through the normal exit: exit handlers and
				// static destructors run, the engine is not shut down.
				if (close.allow)
					std::exit(-1);
				return 0;
			}
			case msg::SetCursor:
				handler->Send(SetCursorMsg());
				return 1;
			case msg::KeyDown:
				handler->Send(KeyDownMsg(key, (lParam & platform::KeyPreviousStateBit) != 0));
				break;
			case msg::KeyUp:
				handler->Send(KeyUpMsg(key));
				break;
			case msg::Char:
				handler->Send(CharMsg(static_cast<char16_t>(key)));
				break;
			case msg::SysKeyDown:
				if (wParam == platform::vk::Return && (lParam & platform::KeyAltBit))
					handler->Send(ToggleFullscreenMsg());
				handler->Send(SysKeyDownMsg(key));
				break;
			case msg::SysKeyUp:
				handler->Send(SysKeyUpMsg(key));
				break;
			case msg::SysCommand:
				// The keyboard never opens the window menu.
				if (wParam == platform::SysCommandKeyMenu && lParam < 0x10000)
					return 0;
				break;
			case msg::MenuChar:
				// Closes the menu lookup: no beep for Alt with a key.
				return 0x10000;
			case msg::MouseMove:
			{
				const platform::Rect client = platform::getClientRect(window);
				QueryScreenSizeMsg screen;
				handler->Send(screen);
				const auto x = static_cast<std::int16_t>(platform::lowWord(static_cast<std::uint64_t>(lParam)));
				const auto y = static_cast<std::int16_t>(platform::highWord(static_cast<std::uint64_t>(lParam)));
				handler->Send(MouseMoveMsg(toScreen(screen.width, client.width, x), toScreen(screen.height, client.height, y)));
				break;
			}
			case msg::LButtonDown:
				handler->Send(MouseDownMsg(0));
				platform::setCapture(window);
				break;
			case msg::LButtonUp:
				handler->Send(MouseUpMsg(0));
				platform::releaseCapture();
				break;
			case msg::LButtonDoubleClick:
				handler->Send(MouseDoubleClickMsg(0));
				break;
			case msg::RButtonDown:
				handler->Send(MouseDownMsg(1));
				break;
			case msg::RButtonUp:
				handler->Send(MouseUpMsg(1));
				break;
			case msg::RButtonDoubleClick:
				handler->Send(MouseDoubleClickMsg(1));
				break;
			case msg::MButtonDown:
				handler->Send(MouseDownMsg(2));
				break;
			case msg::MButtonUp:
				handler->Send(MouseUpMsg(2));
				break;
			case msg::MButtonDoubleClick:
				handler->Send(MouseDoubleClickMsg(2));
				break;
			case msg::MouseWheel:
				// One notch (120) gives -30.
				handler->Send(MouseWheelMsg(-static_cast<float>(static_cast<std::int16_t>(platform::highWord(wParam))) * 0.25f));
				break;
			case msg::DeviceChange:
				if (wParam == platform::DeviceArrival)
					handler->Send(DeviceArrivalMsg());
				else if (wParam == platform::DeviceRemoveComplete)
					handler->Send(DeviceRemovalMsg());
				break;
			default:
				break;
			}
			return platform::defWindowProc(window, message, wParam, lParam);
		}

		// Message boxes that nobody can see (headless) end up in the log.
		void logMessageBox(std::string_view caption, std::string_view text, std::uint32_t type)
		{
			const std::uint32_t icon = type & 0xF0;
			const sys::StringView captionText(caption);
			const sys::StringView messageText(text);
			if (icon == platform::mb::IconError)
				Log::Error(nullptr, "Message box '{}': {}", captionText, messageText);
			else if (icon == platform::mb::IconWarning)
				Log::Warning(nullptr, "Message box '{}': {}", captionText, messageText);
			else
				Log::Info(nullptr, "Message box '{}': {}", captionText, messageText);
		}

		MonitorInfo::Rect toMonitorRect(const platform::Rect& rect)
		{
			return {rect.x, rect.y, rect.width, rect.height};
		}
	}

	WindowModule::WindowModule(platform::InstanceHandle instance, MessageHandler* messageHandler)
		: m_instance(instance), m_pMessageHandler(messageHandler)
	{
		platform::setMessageBoxLogCallback(&logMessageBox);
		for (const platform::DisplayInfo& display : platform::enumDisplays())
		{
			MonitorInfo monitor;
			monitor.monitor = toMonitorRect(display.monitor);
			monitor.work = toMonitorRect(display.work);
			monitor.inverseScale = 1.0f / (static_cast<float>(display.scalePercent) / 100.0f);
			if (display.primary)
				m_vMonitors.Insert(0, monitor);
			else
				m_vMonitors.EmplaceBack(monitor);
		}
	}

	WindowModule::~WindowModule()
	{
		for (const std::u16string& name : m_sClassNames)
			platform::unregisterWindowClass(sys::toUtf8(name), m_instance);
		for (std::uint8_t i = m_vWindows.Size(); i > 0; --i)
			m_vWindows[i - 1]->Destroy();
	}

	Window* WindowModule::CreateMainWindow(sys::WStringView title, bool editorFlags)
	{
		// Without any display the window gets an empty rectangle; creating it
		// then fails with the window system's reason.
		Rect rect;
		if (!m_vMonitors.IsEmpty())
		{
			const MonitorInfo::Rect& primary = m_vMonitors[0].monitor;
			rect = {primary.x, primary.y, primary.width, primary.height};
		}
		return CreateWindow(MainClassName, title, rect, editorFlags);
	}

	Window* WindowModule::CreateWindow(sys::WStringView className, sys::WStringView title, const Rect& rect, bool editorFlags)
	{
		const std::string classNameText = sys::toUtf8(className);
		if (!m_sClassNames.contains(className))
		{
			platform::WindowClass windowClass;
			windowClass.name = classNameText;
			windowClass.style = MainClassStyle;
			windowClass.procedure = &windowProcedure;
			windowClass.instance = m_instance;
			windowClass.icon = platform::loadIcon(m_instance, "IDI_ICON1");
			if (!windowClass.icon)
				windowClass.icon = platform::loadIcon(m_instance, "MAINICON");
			if (!platform::registerWindowClass(windowClass))
			{
				Log::Error(nullptr, "Failed to register window class '{0}' with error '{1}'. Main window cannot be created.",
					sys::narrowString(className), platform::getLastErrorText());
				return nullptr;
			}
			m_sClassNames.emplace(className.ToString());
		}

		const sys::WStringView keptTitle = title.SubView(0, MaxClassTitleLength);
		const platform::WindowHandle handle = platform::createWindow(classNameText, sys::toUtf8(keptTitle), CreateStyle,
			platform::Rect{rect.x, rect.y, rect.width, rect.height}, m_instance);
		if (handle == platform::WindowHandle::None)
		{
			const std::string message = sys::format("Failed to create window with class '{0}' and title '{1}'. Error: '{2}",
				sys::narrowString(className), sys::narrowString(keptTitle), platform::getLastErrorText());
			Log::Error(nullptr, "{}", message);
			throw ApiException(message);
		}
		if (editorFlags)
			Log::Error(nullptr, "Trying to create window with editor-flags specified, which is unsupported for Runtime.");
		Log::Info(nullptr, "Sucessfully created window.");

		platform::setWindowUserData(handle, m_pMessageHandler);
		return m_vWindows.EmplaceBack(sys::makePointer<Window>(handle, m_instance, rect.x, rect.y, rect.width, rect.height)).Get();
	}
}
