#pragma once
// Turns the window's key messages into key events of the input module.
// Windows virtual-key codes map to Keys by vkToKey; codes without a key are
// dropped by the module. Mouse, character, focus and device messages join it
// with the input area.

#include "engine/Core/MessageHandler.h"
#include "engine/Input/Keys.h"

#include <cstdint>

namespace vl::core
{
	struct KeyDownMsg;
	struct KeyUpMsg;
	struct SysKeyDownMsg;
	struct SysKeyUpMsg;
}

namespace vl::input
{
	class Module;

	// The key of a virtual-key code; Unknown for codes the engine has no key for.
	Keys vkToKey(std::uint16_t virtualKey) noexcept;

	class MessageHandler final : public core::UserMessageHandler
	{
	public:
		explicit MessageHandler(Module& module) noexcept : m_module(module) {}

		void OnRegisterMessages(core::MessageRegisterContext context) override;

	private:
		void OnKeyDown(core::KeyDownMsg message);
		void OnKeyUp(core::KeyUpMsg message);
		// Only Alt goes down as a system key; every system key-up releases its key.
		void OnSysKeyDown(core::SysKeyDownMsg message);
		void OnSysKeyUp(core::SysKeyUpMsg message);

		Module& m_module;
	};
}
