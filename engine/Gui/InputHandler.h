#pragma once
// What the GUI takes from the input: once per frame the held modifiers from
// the raw input state, and the key-down messages of the window as shortcut
// keys. The mouse, the focus widget's keys and the cursor join it with the
// GUI input.

#include "engine/Core/MessageHandler.h"

namespace vl::core
{
	struct KeyDownMsg;
}

namespace vl::input
{
	struct RawState;
}

namespace vl::gui
{
	class Module;

	class InputHandler
	{
	public:
		explicit InputHandler(Module& module) noexcept : m_module(module) {}

		// The raw input of one frame.
		void OnRawInput(const input::RawState& state);

	private:
		Module& m_module;
	};

	class MessageHandler final : public core::UserMessageHandler
	{
	public:
		explicit MessageHandler(Module& module) noexcept : m_module(module) {}

		void OnRegisterMessages(core::MessageRegisterContext context) override;

	private:
		// Virtual-key codes of letters are their upper-case characters and F1
		// to F12 are 112 to 123, as shortcut keys are filed.
		void OnKeyDown(core::KeyDownMsg message);

		Module& m_module;
	};
}
