#include "engine/Core/MessageHandler.h"
#include "engine/Core/Messages.h"
#include "engine/Gui/InputHandler.h"
#include "engine/Gui/Module.h"
#include "engine/Gui/Widget.h"
#include "engine/Input/MessageHandler.h"
#include "engine/Input/Module.h"
#include "sdk/System/Pointer.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vl;

namespace
{
	struct Clicks
	{
		void OnShortcut() { ++count; }
		int count = 0;
	};

	// Keys come as window messages; the GUI takes the held modifiers from the
	// raw input of the frame before and the key from its key-down message.
	class GuiShortcutTest : public ::testing::Test
	{
	protected:
		GuiShortcutTest()
		{
			m_messages.RegisterUserMessageHandler(sys::makePointer<input::MessageHandler>(m_input));
			m_messages.RegisterUserMessageHandler(sys::makePointer<gui::MessageHandler>(m_gui));
			m_input.onRawInput += core::bind<&gui::InputHandler::OnRawInput>(&m_inputHandler);
			m_main = &m_gui.AddMainWindget(math::Rect<int>(0, 0, 640, 480));
		}
		~GuiShortcutTest() override { m_input.onRawInput -= core::bind<&gui::InputHandler::OnRawInput>(&m_inputHandler); }

		// Ctrl (with Alt) held for a frame, then the key goes down.
		void Press(std::uint16_t key, bool alt)
		{
			m_messages.Send(core::KeyDownMsg(0x11, false));
			if (alt)
				m_messages.Send(core::KeyDownMsg(0x12, false));
			m_input.Distribute();
			m_messages.Send(core::KeyDownMsg(key, false));
			m_messages.Send(core::KeyUpMsg(key));
			m_messages.Send(core::KeyUpMsg(0x12));
			m_messages.Send(core::KeyUpMsg(0x11));
			m_input.Distribute();
		}

		core::MessageHandler m_messages;
		input::Module m_input;
		gui::Module m_gui;
		gui::InputHandler m_inputHandler{m_gui};
		gui::Widget* m_main = nullptr;
	};

	TEST_F(GuiShortcutTest, ShortcutFiresForItsExactModifiersWhileTheWidgetMayTakeIt)
	{
		gui::Widget widget(gui::Metrics{});
		Clicks clicks;
		// The letter is filed upper-case; the shortcut reaches the module with the widget.
		widget.SetShortcut({2, gui::ShortcutState::Global, u'b'}, core::bind<&Clicks::OnShortcut>(&clicks));
		Press('B', false);
		EXPECT_EQ(clicks.count, 0);
		m_main->AddChild(widget);
		EXPECT_EQ(widget.GetModule(), &m_gui);

		Press('B', false);
		EXPECT_EQ(clicks.count, 1);
		Press('B', true);
		Press('C', false);
		EXPECT_EQ(clicks.count, 1);
		// The main widget is disabled but leaves its children enabled.
		EXPECT_FALSE(m_main->IsEnabled());
		widget.Disable();
		Press('B', false);
		EXPECT_EQ(clicks.count, 1);
		widget.Enable();

		gui::Widget parent(gui::Metrics{});
		m_main->AddChild(parent);
		parent.AddChild(widget);
		parent.Disable();
		Press('B', false);
		EXPECT_EQ(clicks.count, 1);
		parent.Enable();
		Press('B', false);
		EXPECT_EQ(clicks.count, 2);
	}

	TEST_F(GuiShortcutTest, VisibleShortcutsNeedAShownWidgetAndDestroyedWidgetsLeaveTheTable)
	{
		Clicks clicks;
		{
			std::optional<gui::Widget> widget(std::in_place, gui::Metrics{});
			widget->SetShortcut({6, gui::ShortcutState::Visible, u'B'}, core::bind<&Clicks::OnShortcut>(&clicks));
			m_main->AddChild(*widget);
			widget->SetVisible(false);
			Press('B', true);
			EXPECT_EQ(clicks.count, 0);
			widget->SetVisible(true);
			Press('B', true);
			EXPECT_EQ(clicks.count, 1);
			widget.reset();
			EXPECT_TRUE(m_main->GetChildren().IsEmpty());
		}
		m_gui.SetComboKeyState(gui::ComboKeyIds::Ctrl, true);
		m_gui.SetComboKeyState(gui::ComboKeyIds::Alt, true);
		EXPECT_FALSE(m_gui.OnShortcut(u'B'));
		EXPECT_EQ(clicks.count, 1);
	}
}
