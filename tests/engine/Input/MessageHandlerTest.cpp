#include "engine/Input/MessageHandler.h"

#include "engine/Core/MessageHandler.h"
#include "engine/Core/Messages.h"
#include "engine/Input/Module.h"
#include "sdk/System/Pointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

using namespace vl;
using input::Keys;

namespace
{
	// The window's key messages reach the module through its message handler.
	class InputMessageHandlerTest : public ::testing::Test
	{
	protected:
		InputMessageHandlerTest() { m_messages.RegisterUserMessageHandler(sys::makePointer<input::MessageHandler>(m_module)); }

		core::MessageHandler m_messages;
		input::Module m_module;
	};

	TEST(InputKeyMappingTest, VirtualKeysMapToTheEnginesKeys)
	{
		const std::pair<std::uint16_t, Keys> cases[] = {
			{'A', Keys::A}, {'W', Keys::W}, {'B', Keys::B}, {'Z', Keys::Z}, {'0', Keys::Key0}, {'9', Keys::Key9}, {0x70, Keys::F1},
			{0x7B, Keys::F12}, {0x11, Keys::Ctrl}, {0x12, Keys::Alt}, {0x13, Keys::Pause}, {0x09, Keys::Tab}, {0xDC, Keys::Oem5},
			{0x2C, Keys::Print}, {0x21, Keys::PageUp}, {0x60, Keys::Unknown}, {0x7C, Keys::Unknown}, {0x5C, Keys::Unknown},
		};
		for (const auto& [code, key] : cases)
			EXPECT_EQ(input::vkToKey(code), key) << code;
	}

	TEST_F(InputMessageHandlerTest, PressAndReleaseInOneFrameReadPressedButNotHeld)
	{
		m_messages.Send(core::KeyDownMsg('A', false));
		m_messages.Send(core::KeyDownMsg('A', true));
		m_messages.Send(core::KeyUpMsg('A'));
		m_messages.Send(core::KeyDownMsg(0x11, false));
		// A key without an engine key changes nothing.
		m_messages.Send(core::KeyDownMsg(0x60, false));

		const input::RawState& state = m_module.GetRawState();
		EXPECT_TRUE(state.WasPressed(Keys::A));
		EXPECT_FALSE(state.IsDown(Keys::A));
		EXPECT_TRUE(state.IsDown(Keys::Ctrl));
		EXPECT_EQ(std::count(state.pressed.begin(), state.pressed.end(), true), 2);

		// After the distribution only the held key remains.
		int heard = 0;
		struct Listener
		{
			int* heard;
			void OnRaw(const input::RawState& raw) { *heard += raw.WasPressed(Keys::A) ? 1 : 0; }
		} listener{&heard};
		m_module.onRawInput += core::bind<&Listener::OnRaw>(&listener);
		m_module.Distribute();
		EXPECT_EQ(heard, 1);
		EXPECT_FALSE(state.WasPressed(Keys::A));
		EXPECT_FALSE(state.WasPressed(Keys::Ctrl));
		EXPECT_TRUE(state.IsDown(Keys::Ctrl));
		m_module.onRawInput -= core::bind<&Listener::OnRaw>(&listener);
	}

	TEST_F(InputMessageHandlerTest, SystemKeysPressOnlyAlt)
	{
		m_messages.Send(core::SysKeyDownMsg('F'));
		m_messages.Send(core::SysKeyDownMsg(0x12));
		const input::RawState& state = m_module.GetRawState();
		EXPECT_FALSE(state.WasPressed(Keys::F));
		EXPECT_TRUE(state.IsDown(Keys::Alt));
		m_messages.Send(core::SysKeyUpMsg(0x12));
		EXPECT_FALSE(state.IsDown(Keys::Alt));

	}

	TEST_F(InputMessageHandlerTest, PrintScreenIsDownForExactlyOneDistribution)
	{
		struct Listener
		{
			std::vector<std::pair<bool, bool>> heard;
			void OnRaw(const input::RawState& raw) { heard.emplace_back(raw.WasPressed(Keys::Print), raw.IsDown(Keys::Print)); }
		} listener;
		m_module.onRawInput += core::bind<&Listener::OnRaw>(&listener);
		const input::RawState& state = m_module.GetRawState();
		// Pressed and released once, its release in a frame of its own (the
		// window layer here reports the key going down as well).
		m_messages.Send(core::KeyDownMsg(0x2C, false));
		m_module.Distribute();
		m_messages.Send(core::KeyUpMsg(0x2C));
		m_module.Distribute();
		m_module.Distribute();
		EXPECT_FALSE(state.IsDown(Keys::Print));
		// Again, down and up within one frame.
		m_messages.Send(core::KeyDownMsg(0x2C, false));
		m_messages.Send(core::KeyUpMsg(0x2C));
		m_module.Distribute();
		m_module.Distribute();
		m_module.onRawInput -= core::bind<&Listener::OnRaw>(&listener);

		const std::vector<std::pair<bool, bool>> expected{{false, false}, {true, true}, {false, false}, {true, true}, {false, false}};
		EXPECT_EQ(listener.heard, expected);
		EXPECT_FALSE(state.IsDown(Keys::Print));
		EXPECT_FALSE(state.WasPressed(Keys::Print));
	}
}
