// System events pushed into SDL's queue come out of the window layer as the
// messages the window procedures read, with their codes, bits and order.

#include "platform/window/Instance.h"
#include "platform/window/Video.h"
#include "platform/window/VirtualKeys.h"
#include "platform/window/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vl::platform
{
	static bool operator==(const Message& a, const Message& b)
	{
		return a.window == b.window && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
	}

	static void PrintTo(const Message& m, std::ostream* out)
	{
		*out << "{window " << static_cast<std::uint32_t>(m.window) << ", 0x" << std::hex << m.message << ", wParam 0x" << m.wParam
			 << ", lParam 0x" << m.lParam << std::dec << "}";
	}

	namespace
	{
		std::vector<Message> s_received;

		LResult recordingProcedure(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)
		{
			s_received.push_back(Message{window, message, wParam, lParam});
			return defWindowProc(window, message, wParam, lParam);
		}

		class WindowMessagesTest : public ::testing::Test
		{
		protected:
			void SetUp() override
			{
				ASSERT_TRUE(ensureVideo()) << getLastErrorText();
				WindowClass windowClass;
				windowClass.name = "TestClass";
				windowClass.style = classStyle::DoubleClicks;
				windowClass.procedure = &recordingProcedure;
				windowClass.instance = Instance::GetCurrent();
				ASSERT_TRUE(registerWindowClass(windowClass));
				m_window = createWindow("TestClass", "Messages", style::Popup | style::Visible, Rect{10, 20, 320, 200}, Instance::GetCurrent());
				ASSERT_NE(m_window, WindowHandle::None) << getLastErrorText();
				Drain();
			}

			void TearDown() override
			{
				destroyWindow(m_window);
				unregisterWindowClass("TestClass", Instance::GetCurrent());
				Drain();
			}

			// Dispatches everything queued; returns what the procedures received.
			std::vector<Message> Drain()
			{
				s_received.clear();
				Message message;
				while (peekMessage(message))
					dispatchMessage(message);
				return s_received;
			}

			std::uint32_t Id() const { return static_cast<std::uint32_t>(m_window); }

			void PushKey(Uint32 type, SDL_Keycode key, SDL_Scancode scancode, Uint16 modifiers, Uint8 repeat = 0)
			{
				SDL_Event event{};
				event.key.type = type;
				event.key.windowID = Id();
				event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
				event.key.repeat = repeat;
				event.key.keysym.sym = key;
				event.key.keysym.scancode = scancode;
				event.key.keysym.mod = modifiers;
				ASSERT_EQ(SDL_PushEvent(&event), 1);
			}

			void PushText(const char* text)
			{
				SDL_Event event{};
				event.text.type = SDL_TEXTINPUT;
				event.text.windowID = Id();
				std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
				ASSERT_EQ(SDL_PushEvent(&event), 1);
			}

			void PushButton(Uint32 type, Uint8 button, Uint8 clicks, Sint32 x, Sint32 y)
			{
				SDL_Event event{};
				event.button.type = type;
				event.button.windowID = Id();
				event.button.button = button;
				event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
				event.button.clicks = clicks;
				event.button.x = x;
				event.button.y = y;
				ASSERT_EQ(SDL_PushEvent(&event), 1);
			}

			void PushWindowEvent(Uint8 windowEvent)
			{
				SDL_Event event{};
				event.window.type = SDL_WINDOWEVENT;
				event.window.windowID = Id();
				event.window.event = windowEvent;
				ASSERT_EQ(SDL_PushEvent(&event), 1);
			}

			WindowHandle m_window = WindowHandle::None;
		};

		constexpr LParam Up = KeyPreviousStateBit | KeyTransitionBit;
	}

	TEST_F(WindowMessagesTest, KeysBecomeKeyMessagesWithTheirBits)
	{
		struct Case
		{
			const char* name;
			Uint32 type;
			SDL_Keycode key;
			SDL_Scancode scancode;
			Uint16 modifiers;
			Uint8 repeat;
			std::vector<Message> expected;
		};
		const WindowHandle w = m_window;
		const std::vector<Case> cases = {
			{"letter", SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 0, {{w, msg::KeyDown, 'A', 1}}},
			{"letter of another layout", SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_Q, KMOD_NONE, 0, {{w, msg::KeyDown, 'A', 1}}},
			{"repeat", SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 1, {{w, msg::KeyDown, 'A', 1 | KeyPreviousStateBit}}},
			{"release", SDL_KEYUP, SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 0, {{w, msg::KeyUp, vk::Left, 1 | Up}}},
			{"right shift is shift", SDL_KEYDOWN, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, 0, {{w, msg::KeyDown, vk::Shift, 1}}},
			{"function key", SDL_KEYDOWN, SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, 0, {{w, msg::KeyDown, vk::F1 + 4, 1}}},
			{"punctuation", SDL_KEYDOWN, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_NONE, 0, {{w, msg::KeyDown, vk::Oem1, 1}}},
			{"keypad enter", SDL_KEYDOWN, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0,
				{{w, msg::KeyDown, vk::Return, 1}, {w, msg::Char, 0x0D, 1}}},
			{"alt with enter", SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, 0,
				{{w, msg::SysKeyDown, vk::Return, 1 | KeyAltBit}}},
			{"alt itself", SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, 0, {{w, msg::SysKeyDown, vk::Menu, 1 | KeyAltBit}}},
			{"alt released", SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE, 0, {{w, msg::SysKeyUp, vk::Menu, 1 | Up}}},
			{"F10", SDL_KEYDOWN, SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, 0, {{w, msg::SysKeyDown, vk::F10, 1}}},
			{"ctrl with alt types", SDL_KEYDOWN, SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT, 0, {{w, msg::KeyDown, 'Q', 1 | KeyAltBit}}},
			{"backspace", SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0,
				{{w, msg::KeyDown, vk::Back, 1}, {w, msg::Char, 0x08, 1}}},
			{"ctrl backspace", SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, 0,
				{{w, msg::KeyDown, vk::Back, 1}, {w, msg::Char, 0x7F, 1}}},
			{"ctrl with a letter", SDL_KEYDOWN, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, 0, {{w, msg::KeyDown, 'C', 1}, {w, msg::Char, 0x03, 1}}},
			{"key without code", SDL_KEYDOWN, SDLK_MODE, SDL_SCANCODE_MODE, KMOD_NONE, 0, {}},
		};
		for (const Case& c : cases)
		{
			PushKey(c.type, c.key, c.scancode, c.modifiers, c.repeat);
			EXPECT_EQ(Drain(), c.expected) << c.name;
		}
	}

	TEST_F(WindowMessagesTest, TextArrivesAsOneCharacterMessagePerUtf16Unit)
	{
		PushText("a\xC3\xA9\xF0\x9F\x98\x80");
		const WindowHandle w = m_window;
		const std::vector<Message> expected = {
			{w, msg::Char, 'a', 1}, {w, msg::Char, 0xE9, 1}, {w, msg::Char, 0xD83D, 1}, {w, msg::Char, 0xDE00, 1}};
		EXPECT_EQ(Drain(), expected);
	}

	TEST_F(WindowMessagesTest, MouseMessagesCarrySignedClientCoordinates)
	{
		SDL_Event motion{};
		motion.motion.type = SDL_MOUSEMOTION;
		motion.motion.windowID = Id();
		motion.motion.x = -5;
		motion.motion.y = 7;
		motion.motion.state = SDL_BUTTON_RMASK;
		ASSERT_EQ(SDL_PushEvent(&motion), 1);
		const std::vector<Message> received = Drain();
		ASSERT_EQ(received.size(), 2u);
		EXPECT_EQ(received[0].message, msg::SetCursor);
		EXPECT_EQ(received[0].lParam, makeLParam(HitClient, msg::MouseMove));
		EXPECT_EQ(received[1].message, msg::MouseMove);
		EXPECT_EQ(static_cast<std::int16_t>(lowWord(static_cast<std::uint64_t>(received[1].lParam))), -5);
		EXPECT_EQ(static_cast<std::int16_t>(highWord(static_cast<std::uint64_t>(received[1].lParam))), 7);
		EXPECT_EQ(received[1].wParam & (mk::LButton | mk::RButton), mk::RButton);
	}

	TEST_F(WindowMessagesTest, EverySecondClickIsADoubleClick)
	{
		struct Case
		{
			Uint32 type;
			Uint8 button;
			Uint8 clicks;
			std::uint32_t expected;
		};
		const Case cases[] = {
			{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, msg::LButtonDown},
			{SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, msg::LButtonUp},
			{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, msg::LButtonDoubleClick},
			{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, msg::LButtonDown},
			{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, msg::RButtonDoubleClick},
			{SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 2, msg::RButtonUp},
			{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, msg::MButtonDown},
			{SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, msg::MButtonUp},
		};
		for (const Case& c : cases)
		{
			PushButton(c.type, c.button, c.clicks, 3, 4);
			const std::vector<Message> received = Drain();
			ASSERT_FALSE(received.empty());
			EXPECT_EQ(received.back().message, c.expected) << int(c.button) << " clicks " << int(c.clicks);
			EXPECT_EQ(received.back().lParam, makeLParam(3, 4));
			// A press is announced to the cursor first.
			EXPECT_EQ(received.size(), c.type == SDL_MOUSEBUTTONDOWN ? 2u : 1u);
		}
	}

	TEST_F(WindowMessagesTest, ClassesWithoutDoubleClicksGetPresses)
	{
		WindowClass plain;
		plain.name = "PlainClass";
		plain.procedure = &recordingProcedure;
		ASSERT_TRUE(registerWindowClass(plain));
		const WindowHandle other = createWindow("PlainClass", "", style::Popup, Rect{0, 0, 10, 10}, nullptr);
		ASSERT_NE(other, WindowHandle::None);
		Drain();
		SDL_Event event{};
		event.button.type = SDL_MOUSEBUTTONDOWN;
		event.button.windowID = static_cast<std::uint32_t>(other);
		event.button.button = SDL_BUTTON_LEFT;
		event.button.clicks = 2;
		ASSERT_EQ(SDL_PushEvent(&event), 1);
		const std::vector<Message> received = Drain();
		ASSERT_FALSE(received.empty());
		EXPECT_EQ(received.back().message, msg::LButtonDown);
		destroyWindow(other);
		unregisterWindowClass("PlainClass", nullptr);
	}

	TEST_F(WindowMessagesTest, WheelDeltaIs120PerNotchInTheHighWord)
	{
		const std::pair<Sint32, std::int16_t> notches[] = {{1, 120}, {-2, -240}};
		for (const auto& [y, delta] : notches)
		{
			SDL_Event event{};
			event.wheel.type = SDL_MOUSEWHEEL;
			event.wheel.windowID = Id();
			event.wheel.y = y;
			event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
			ASSERT_EQ(SDL_PushEvent(&event), 1);
			const std::vector<Message> received = Drain();
			ASSERT_EQ(received.size(), 1u);
			EXPECT_EQ(received[0].message, msg::MouseWheel);
			EXPECT_EQ(static_cast<std::int16_t>(highWord(received[0].wParam)), delta);
		}
		SDL_Event flipped{};
		flipped.wheel.type = SDL_MOUSEWHEEL;
		flipped.wheel.windowID = Id();
		flipped.wheel.y = 1;
		flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
		ASSERT_EQ(SDL_PushEvent(&flipped), 1);
		const std::vector<Message> received = Drain();
		ASSERT_EQ(received.size(), 1u);
		EXPECT_EQ(static_cast<std::int16_t>(highWord(received[0].wParam)), -120);
	}

	TEST_F(WindowMessagesTest, FocusAndCloseRequestsKeepTheirOrder)
	{
		PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
		PushKey(SDL_KEYDOWN, SDLK_x, SDL_SCANCODE_X, KMOD_NONE);
		PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
		PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
		const WindowHandle w = m_window;
		const std::vector<Message> expected = {{w, msg::Activate, 1, 0}, {w, msg::SetFocus, 0, 0}, {w, msg::KeyDown, 'X', 1},
			{w, msg::Activate, 0, 0}, {w, msg::KillFocus, 0, 0}, {w, msg::Close, 0, 0}, {w, msg::Destroy, 0, 0}};
		// The recording procedure leaves the close request to the default
		// processing, which destroys the window.
		EXPECT_EQ(Drain(), expected);
		EXPECT_FALSE(isWindow(m_window));
	}

	TEST_F(WindowMessagesTest, GamepadsArrivingAndLeavingReachEveryWindow)
	{
		const WindowHandle second = createWindow("TestClass", "Second", style::Popup, Rect{0, 0, 10, 10}, Instance::GetCurrent());
		ASSERT_NE(second, WindowHandle::None);
		Drain();
		SDL_Event added{};
		added.jdevice.type = SDL_JOYDEVICEADDED;
		SDL_Event removed{};
		removed.jdevice.type = SDL_JOYDEVICEREMOVED;
		ASSERT_EQ(SDL_PushEvent(&added), 1);
		ASSERT_EQ(SDL_PushEvent(&removed), 1);
		const std::vector<Message> expected = {{m_window, msg::DeviceChange, DeviceArrival, 0}, {second, msg::DeviceChange, DeviceArrival, 0},
			{m_window, msg::DeviceChange, DeviceRemoveComplete, 0}, {second, msg::DeviceChange, DeviceRemoveComplete, 0}};
		EXPECT_EQ(Drain(), expected);
		destroyWindow(second);
	}

	TEST_F(WindowMessagesTest, QuitIsQueuedWithoutWindowAndDispatchedToNone)
	{
		postQuitMessage(3);
		Message message;
		ASSERT_TRUE(peekMessage(message));
		EXPECT_EQ(message.message, msg::Quit);
		EXPECT_EQ(message.window, WindowHandle::None);
		EXPECT_EQ(message.wParam, 3u);
		s_received.clear();
		EXPECT_EQ(dispatchMessage(message), 0);
		EXPECT_TRUE(s_received.empty());
		EXPECT_FALSE(peekMessage(message));
	}

	TEST_F(WindowMessagesTest, DestroyedWindowsLoseTheirQueuedMessagesAndHandle)
	{
		PushKey(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE);
		PushKey(SDL_KEYDOWN, SDLK_b, SDL_SCANCODE_B, KMOD_NONE);
		Message message;
		// Translating the first event queues its message; the window then goes.
		ASSERT_TRUE(peekMessage(message));
		s_received.clear();
		ASSERT_TRUE(destroyWindow(m_window));
		ASSERT_EQ(s_received.size(), 1u);
		EXPECT_EQ(s_received[0].message, msg::Destroy);
		EXPECT_EQ(dispatchMessage(message), 0);
		EXPECT_TRUE(Drain().empty());
		EXPECT_FALSE(isWindow(m_window));
		EXPECT_FALSE(destroyWindow(m_window));
		EXPECT_EQ(sendMessage(m_window, msg::KeyDown, 'A', 1), 0);
	}

	TEST_F(WindowMessagesTest, ClassesRegisterOncePerInstanceAndOutliveTheirRegistration)
	{
		WindowClass again;
		again.name = "TestClass";
		again.procedure = &recordingProcedure;
		again.instance = Instance::GetCurrent();
		EXPECT_FALSE(registerWindowClass(again));
		// Another program's class of the same name is another class.
		const Instance other("/nonexistent/program");
		again.instance = &other;
		EXPECT_TRUE(registerWindowClass(again));
		EXPECT_TRUE(unregisterWindowClass("TestClass", &other));

		ASSERT_TRUE(unregisterWindowClass("TestClass", Instance::GetCurrent()));
		EXPECT_EQ(createWindow("TestClass", "", style::Popup, Rect{}, Instance::GetCurrent()), WindowHandle::None);
		EXPECT_EQ(sendMessage(m_window, msg::KeyDown, 'Z', 1), 0);
		ASSERT_EQ(s_received.size(), 1u);
		EXPECT_EQ(s_received[0].wParam, WParam('Z'));
		// TearDown unregisters once more; give it its class back.
		again.instance = Instance::GetCurrent();
		EXPECT_TRUE(registerWindowClass(again));
	}

	TEST_F(WindowMessagesTest, PlacementAndStyleRoundTrip)
	{
		ASSERT_TRUE(setWindowPos(m_window, Rect{40, 50, 300, 150}, swp::NoZOrder));
		const Rect rect = getWindowRect(m_window);
		EXPECT_EQ(rect.x, 40);
		EXPECT_EQ(rect.y, 50);
		EXPECT_EQ(rect.width, 300);
		EXPECT_EQ(rect.height, 150);

		ASSERT_TRUE(setWindowPos(m_window, Rect{0, 0, 120, 90}, swp::NoMove));
		EXPECT_EQ(getWindowRect(m_window).x, 40);
		EXPECT_EQ(getClientRect(m_window).width, 120);
		EXPECT_EQ(clientToScreen(m_window, Point{1, 2}).x, 41);

		const std::uint32_t framed = style::Popup | style::Visible | style::Caption | style::SystemMenu;
		setWindowStyle(m_window, framed);
		EXPECT_EQ(getWindowStyle(m_window), framed);
		// Headless there is no frame to add.
		if (isHeadless())
		{
			const Rect grown = adjustWindowRect(m_window, Rect{1, 2, 3, 4}, framed);
			EXPECT_EQ(grown.width, 3);
			EXPECT_EQ(grown.x, 1);
		}

		EXPECT_TRUE(setWindowText(m_window, "Gr\xC3\xBC\xC3\x9F" "e"));
		EXPECT_EQ(getWindowText(m_window), "Gr\xC3\xBC\xC3\x9F" "e");
	}

	TEST(WindowLayerTest, HeadlessWindowsCountAsForeground)
	{
		ASSERT_TRUE(ensureVideo());
		if (!isHeadless())
			GTEST_SKIP() << "runs on a desktop";
		WindowClass windowClass;
		windowClass.name = "ForegroundClass";
		windowClass.procedure = &recordingProcedure;
		ASSERT_TRUE(registerWindowClass(windowClass));
		const WindowHandle window = createWindow("ForegroundClass", "", style::Popup, Rect{0, 0, 10, 10}, nullptr);
		EXPECT_TRUE(isForegroundWindow(window));
		destroyWindow(window);
		EXPECT_FALSE(isForegroundWindow(window));
		unregisterWindowClass("ForegroundClass", nullptr);
		Message message;
		while (peekMessage(message))
		{
		}
	}

	TEST(WindowLayerTest, DisplaysListThePrimaryFirst)
	{
		const std::vector<DisplayInfo> displays = enumDisplays();
		ASSERT_FALSE(displays.empty());
		EXPECT_TRUE(displays.front().primary);
		EXPECT_GT(displays.front().monitor.width, 0);
		EXPECT_GE(displays.front().scalePercent, 100u);
	}
}
