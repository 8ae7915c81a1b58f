#include "engine/Api/ApiException.h"
#include "engine/Core/MessageHandler.h"
#include "engine/Core/Window.h"
#include "engine/Core/WindowModule.h"
#include "platform/window/Instance.h"
#include "platform/window/MessageBox.h"
#include "platform/window/Video.h"
#include "platform/window/VirtualKeys.h"
#include "platform/window/Window.h"
#include "sdk/System/MessagePump.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Core/WindowMessageRecorder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vl::core
{
	namespace
	{
		using Log = std::vector<std::string>;

		class WindowTest : public ::testing::Test
		{
		protected:
			WindowTest() : m_module(platform::Instance::GetCurrent(), &m_handler), m_recorder(m_handler) {}

			void SetUp() override
			{
				m_window = m_module.CreateMainWindow(u"Corvalane Engine 2 (DX11/x64)", false);
				ASSERT_NE(m_window, nullptr);
				sys::pumpMessages();
				m_recorder.log.clear();
			}

			void TearDown() override { sys::pumpMessages(); }

			std::uint32_t Id() const { return static_cast<std::uint32_t>(m_window->GetHandle()); }

			void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

			SDL_Event Key(Uint32 type, SDL_Keycode key, SDL_Scancode scancode, Uint16 modifiers) const
			{
				SDL_Event event{};
				event.key.type = type;
				event.key.windowID = Id();
				event.key.keysym.sym = key;
				event.key.keysym.scancode = scancode;
				event.key.keysym.mod = modifiers;
				return event;
			}

			SDL_Event Button(Uint32 type, Uint8 button, Uint8 clicks) const
			{
				SDL_Event event{};
				event.button.type = type;
				event.button.windowID = Id();
				event.button.button = button;
				event.button.clicks = clicks;
				return event;
			}

			SDL_Event WindowEvent(Uint8 windowEvent) const
			{
				SDL_Event event{};
				event.window.type = SDL_WINDOWEVENT;
				event.window.windowID = Id();
				event.window.event = windowEvent;
				return event;
			}

			platform::LResult Send(std::uint32_t message, platform::WParam wParam, platform::LParam lParam)
			{
				return platform::sendMessage(m_window->GetHandle(), message, wParam, lParam);
			}

			MessageHandler m_handler;
			WindowModule m_module;
			test::window::WindowMessageRecorder m_recorder;
			Window* m_window = nullptr;
		};
	}

	TEST_F(WindowTest, SystemEventsReachTheListenersAsTypedMessagesInOrder)
	{
		Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
		Push(Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE));
		SDL_Event text{};
		text.text.type = SDL_TEXTINPUT;
		text.text.windowID = Id();
		std::strcpy(text.text.text, "a");
		Push(text);
		Push(Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, KMOD_NONE));
		Push(Key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
		Push(Key(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE));
		SDL_Event wheel{};
		wheel.wheel.type = SDL_MOUSEWHEEL;
		wheel.wheel.windowID = Id();
		wheel.wheel.y = 1;
		Push(wheel);
		Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1));
		Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1));
		Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2));
		SDL_Event added{};
		added.jdevice.type = SDL_JOYDEVICEADDED;
		Push(added);
		SDL_Event removed{};
		removed.jdevice.type = SDL_JOYDEVICEREMOVED;
		Push(removed);
		Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
		// A listener keeps the window open.
		m_recorder.allowClose = false;
		Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));

		EXPECT_FALSE(sys::pumpMessages());
		const Log expected = {"Activate 1", "Focus 1", "KeyDown 65 0", "Char 97", "KeyUp 65", "Toggle", "SysKeyDown 13", "SysKeyUp 18",
			"Wheel -30", "Cursor", "Down 0", "Up 0", "Cursor", "Double 1", "Arrival", "Removal", "Activate 0", "Focus 0", "Close"};
		EXPECT_EQ(m_recorder.log, expected);
		EXPECT_TRUE(platform::isWindow(m_window->GetHandle()));
	}

	TEST_F(WindowTest, ProcedureAnswersAsTheTableSays)
	{
		struct Case
		{
			const char* name;
			std::uint32_t message;
			platform::WParam wParam;
			platform::LParam lParam;
			platform::LResult result;
			Log log;
		};
		const Case cases[] = {
			{"cursor", platform::msg::SetCursor, 0, 0, 1, {"Cursor"}},
			{"menu character", platform::msg::MenuChar, 'x', 0, 0x10000, {}},
			{"keyboard menu", platform::msg::SysCommand, platform::SysCommandKeyMenu, 0, 0, {}},
			{"enter alone", platform::msg::KeyDown, platform::vk::Return, 1, 0, {"KeyDown 13 0"}},
			{"repeated key", platform::msg::KeyDown, 'W', 1 | platform::KeyPreviousStateBit, 0, {"KeyDown 87 1"}},
			{"key in the low word", platform::msg::KeyUp, 0x10041, 1, 0, {"KeyUp 65"}},
			{"system enter without alt", platform::msg::SysKeyDown, platform::vk::Return, 1, 0, {"SysKeyDown 13"}},
			{"alt with enter", platform::msg::SysKeyDown, platform::vk::Return, 1 | platform::KeyAltBit, 0, {"Toggle", "SysKeyDown 13"}},
			{"wheel back", platform::msg::MouseWheel, platform::WParam(0xFF88) << 16, 0, 0, {"Wheel 30"}},
			{"middle double click", platform::msg::MButtonDoubleClick, 0, 0, 0, {"Double 2"}},
			{"other device change", platform::msg::DeviceChange, 7, 0, 0, {}},
		};
		for (const Case& c : cases)
		{
			m_recorder.log.clear();
			EXPECT_EQ(Send(c.message, c.wParam, c.lParam), c.result) << c.name;
			EXPECT_EQ(m_recorder.log, c.log) << c.name;
		}
	}

	TEST_F(WindowTest, MousePositionsArriveInTheAnsweredScreenSize)
	{
		m_window->SetSize({400, 300});
		struct Case
		{
			std::int32_t screenWidth;
			std::int32_t screenHeight;
			std::int32_t x;
			std::int32_t y;
			const char* expected;
		};
		const Case cases[] = {
			{800, 600, 100, -50, "Move 200 -100"},
			{0, 0, 100, 50, "Move 0 0"},
			// Truncation toward zero: -3 x 401 / 400 is -3.0075.
			{401, 300, -3, 299, "Move -3 299"},
		};
		for (const Case& c : cases)
		{
			m_recorder.log.clear();
			m_recorder.screenWidth = c.screenWidth;
			m_recorder.screenHeight = c.screenHeight;
			Send(platform::msg::MouseMove, 0, platform::makeLParam(c.x, c.y));
			EXPECT_EQ(m_recorder.log, Log{c.expected});
		}
	}

	TEST_F(WindowTest, ActivationIsSentOnlyWithoutCaption)
	{
		Send(platform::msg::Activate, 1, 0);
		m_window->SetWindowed(true);
		Send(platform::msg::Activate, 0, 0);
		m_window->SetWindowed(false);
		Send(platform::msg::Activate, 0, 0);
		EXPECT_EQ(m_recorder.log, (Log{"Activate 1", "Activate 0"}));
	}

	TEST_F(WindowTest, MessagesBeforeTheHandlerIsSetGetDefaultProcessing)
	{
		platform::setWindowUserData(m_window->GetHandle(), nullptr);
		Send(platform::msg::KeyDown, 'A', 1);
		EXPECT_EQ(Send(platform::msg::SetCursor, 0, 0), 0);
		// The default answer to a close request destroys the window.
		Send(platform::msg::Close, 0, 0);
		EXPECT_TRUE(m_recorder.log.empty());
		EXPECT_FALSE(platform::isWindow(m_window->GetHandle()));
	}

	TEST_F(WindowTest, DestroyingTheWindowPostsQuit)
	{
		m_window->Destroy();
		EXPECT_TRUE(sys::pumpMessages());
		EXPECT_FALSE(sys::pumpMessages());
	}

	using WindowDeathTest = WindowTest;

	TEST_F(WindowDeathTest, UnvetoedCloseEndsTheProcessWithMinusOne)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		EXPECT_EXIT(
			{
				Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
				sys::pumpMessages();
			},
			::testing::ExitedWithCode(255), "");
	}

	TEST_F(WindowTest, WindowedAndBackKeepsTheRectangleAndDropsTheCaption)
	{
		m_window->SetSize({640, 480});
		m_window->SetPosition({30, 40});
		EXPECT_TRUE(m_window->IsFullscreen());

		m_window->SetWindowed(true);
		EXPECT_FALSE(m_window->IsFullscreen());
		const math::Vector2<int> grownPosition = m_window->GetPosition();
		const math::Vector2<int> grownSize = m_window->GetSize();
		const math::Vector2<int> offset = m_window->GetClientAreaOffset();
		// The former rectangle is the client area now.
		EXPECT_EQ(grownPosition + offset, (math::Vector2<int>{30, 40}));
		const platform::Rect client = platform::getClientRect(m_window->GetHandle());
		EXPECT_EQ(client.width, 640);
		EXPECT_EQ(client.height, 480);

		m_window->SetWindowed(false);
		EXPECT_TRUE(m_window->IsFullscreen());
		EXPECT_EQ(platform::getWindowStyle(m_window->GetHandle()) & platform::style::Caption, 0u);
		EXPECT_EQ(m_window->GetPosition(), grownPosition);
		EXPECT_EQ(m_window->GetSize(), grownSize);
		EXPECT_EQ(m_window->GetClientAreaOffset(), (math::Vector2<int>{0, 0}));
	}

	TEST_F(WindowTest, PlacementSettersTouchTheWindowOnlyOnChange)
	{
		m_window->SetSize({200, 100});
		// Resized behind the window object's back, then set to the stored size.
		platform::setWindowPos(m_window->GetHandle(), platform::Rect{0, 0, 50, 50}, platform::swp::NoMove);
		m_window->SetSize({200, 100});
		EXPECT_EQ(platform::getClientRect(m_window->GetHandle()).width, 50);
		m_window->SetSize({210, 100});
		EXPECT_EQ(platform::getClientRect(m_window->GetHandle()).width, 210);

		// Centring divides with truncation toward zero.
		m_window->SetSize({301, 100});
		m_window->Center({100, 100});
		EXPECT_EQ(m_window->GetPosition(), (math::Vector2<int>{-100, 0}));
		EXPECT_EQ(platform::getWindowRect(m_window->GetHandle()).x, -100);
	}

	TEST_F(WindowTest, TitlesKeepAtMost255Characters)
	{
		EXPECT_EQ(platform::getWindowText(m_window->GetHandle()), "Corvalane Engine 2 (DX11/x64)");
		m_window->SetTitle(std::u16string(300, u'\u00E9'));
		EXPECT_EQ(sys::fromUtf8(platform::getWindowText(m_window->GetHandle())), std::u16string(255, u'\u00E9'));
	}

	TEST_F(WindowTest, TheMainClassIsRegisteredOncePerModule)
	{
		test::window::CapturedLog lines;
		Window* second = m_module.CreateWindow(u"MainClass", u"Second", {0, 0, 32, 32}, false);
		ASSERT_NE(second, nullptr);
		EXPECT_NE(second->GetHandle(), m_window->GetHandle());

		// A second module of the same program cannot register the class again.
		MessageHandler otherHandler;
		WindowModule other(platform::Instance::GetCurrent(), &otherHandler);
		EXPECT_EQ(other.CreateMainWindow(u"Other", false), nullptr);
		EXPECT_TRUE(lines.Contains("Failed to register window class 'MainClass' with error 'Class already exists.'. Main window cannot be created."));
	}

	TEST_F(WindowTest, EditorFlagsAreLoggedAndIgnored)
	{
		test::window::CapturedLog lines;
		ASSERT_NE(m_module.CreateWindow(u"MainClass", u"Editor", {0, 0, 32, 32}, true), nullptr);
		EXPECT_TRUE(lines.Contains("Trying to create window with editor-flags specified, which is unsupported for Runtime."));
		EXPECT_TRUE(lines.Contains("Sucessfully created window."));
	}

	TEST_F(WindowTest, AWindowThatCannotBeCreatedThrows)
	{
		test::window::CapturedLog lines;
		try
		{
			m_module.CreateWindow(u"MainClass", u"Huge", {0, 0, 100000, 100}, false);
			FAIL() << "no exception";
		}
		catch (const ApiException& error)
		{
			const std::string prefix = "Failed to create window with class 'MainClass' and title 'Huge'. Error: '";
			EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix);
			EXPECT_TRUE(lines.Contains(error.what()));
		}
	}

	TEST_F(WindowTest, MonitorsListThePrimaryDisplayFirst)
	{
		const auto monitors = m_module.GetMonitors();
		ASSERT_GT(monitors.Size(), 0);
		const std::vector<platform::DisplayInfo> displays = platform::enumDisplays();
		EXPECT_EQ(monitors[0].monitor.width, displays.front().monitor.width);
		EXPECT_FLOAT_EQ(monitors[0].inverseScale, 100.0f / static_cast<float>(displays.front().scalePercent));
		// The main window covers the primary display.
		EXPECT_EQ(m_window->GetSize(), (math::Vector2<int>{monitors[0].monitor.width, monitors[0].monitor.height}));
	}

	TEST_F(WindowTest, HeadlessMessageBoxesGoToTheLog)
	{
		if (!platform::isHeadless())
			GTEST_SKIP() << "a desktop would show the box";
		test::window::CapturedLog lines;
		EXPECT_EQ(platform::showMessageBox(platform::WindowHandle::None, "No window.", "Failed to create window",
					  platform::mb::Ok | platform::mb::IconError),
			platform::id::Ok);
		ASSERT_EQ(lines.Lines().size(), 1u);
		EXPECT_TRUE(lines.Contains("CORE|3|"));
		EXPECT_TRUE(lines.Contains("Message box 'Failed to create window': No window."));
	}
}
