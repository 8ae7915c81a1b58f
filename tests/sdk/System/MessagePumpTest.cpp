#include "sdk/System/MessagePump.h"

#include "platform/window/Video.h"
#include "platform/window/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace vl::sys
{
	namespace
	{
		std::vector<std::uint32_t> s_dispatched;

		platform::LResult recordingProcedure(platform::WindowHandle, std::uint32_t message, platform::WParam, platform::LParam)
		{
			s_dispatched.push_back(message);
			return 0;
		}

		class MessagePumpTest : public ::testing::Test
		{
		protected:
			void SetUp() override
			{
				ASSERT_TRUE(platform::ensureVideo());
				platform::WindowClass windowClass;
				windowClass.name = "PumpClass";
				windowClass.procedure = &recordingProcedure;
				ASSERT_TRUE(platform::registerWindowClass(windowClass));
				m_window = platform::createWindow("PumpClass", "Pump", platform::style::Popup, platform::Rect{0, 0, 64, 64}, nullptr);
				ASSERT_NE(m_window, platform::WindowHandle::None);
				pumpMessages();
				s_dispatched.clear();
			}

			void TearDown() override
			{
				platform::destroyWindow(m_window);
				platform::unregisterWindowClass("PumpClass", nullptr);
				pumpMessages();
			}

			void PushKey()
			{
				SDL_Event event{};
				event.key.type = SDL_KEYDOWN;
				event.key.windowID = static_cast<std::uint32_t>(m_window);
				event.key.keysym.sym = SDLK_a;
				event.key.keysym.scancode = SDL_SCANCODE_A;
				ASSERT_EQ(SDL_PushEvent(&event), 1);
			}

			platform::WindowHandle m_window = platform::WindowHandle::None;
		};
	}

	TEST_F(MessagePumpTest, EmptyQueueReturnsFalse)
	{
		EXPECT_FALSE(pumpMessages());
		EXPECT_TRUE(s_dispatched.empty());
	}

	TEST_F(MessagePumpTest, QuitAmongMessagesIsReportedAfterAllAreDispatched)
	{
		platform::postQuitMessage(0);
		PushKey();
		PushKey();
		EXPECT_TRUE(pumpMessages());
		EXPECT_EQ(s_dispatched, (std::vector<std::uint32_t>{platform::msg::KeyDown, platform::msg::KeyDown}));
		s_dispatched.clear();
		EXPECT_FALSE(pumpMessages());
		EXPECT_TRUE(s_dispatched.empty());
	}

	TEST_F(MessagePumpTest, MessagesWithoutQuitReturnFalse)
	{
		PushKey();
		EXPECT_FALSE(pumpMessages());
		EXPECT_EQ(s_dispatched.size(), 1u);
	}
}
