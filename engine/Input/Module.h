#pragma once
// The input module: gathers the raw input state and hands it to its listeners
// once per frame, before the frame's ticks. Key messages, gamepads and the
// pressed flags join it with the input area.

#include "engine/Core/Signal.h"
#include "engine/Input/RawState.h"

namespace vl::core
{
	class Window;
}

namespace vl::input
{
	class Module
	{
	public:
		Module() noexcept = default;
		Module(const Module&) = delete;
		Module& operator=(const Module&) = delete;

		// Gamepad handling follows this window's focus; the engine calls it once
		// its main window exists.
		void SetupGamepads(core::Window& window) noexcept { m_pWindow = &window; }

		// Emits the raw state gathered since the last call. Listeners may
		// connect and disconnect meanwhile: removed ones are skipped.
		void Distribute() { onRawInput.EmitSafe(m_rawState); }

		// The module's first member.
		core::Signal<const RawState&> onRawInput;

	private:
		RawState m_rawState;
		core::Window* m_pWindow = nullptr;
	};
}
