#pragma once
// The input module: gathers the raw input state from the window's key
// messages (through the input message handler) and hands it to its
// listeners once per frame, before the frame's ticks. Mouse, characters and
// gamepads join it with the input area.

#include "engine/Core/Signal.h"
#include "engine/Input/Keys.h"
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

		// Emits the raw state gathered since the last call, then clears its
		// pressed flags. Listeners may connect and disconnect meanwhile:
		// removed ones are skipped.
		void Distribute()
		{
			onRawInput.EmitSafe(m_rawState);
			m_rawState.ClearPressed();
			if (m_releasePrint)
			{
				m_releasePrint = false;
				SetRawButtonState(Keys::Print, false, true);
			}
		}

		// One key event: a key going down (or repeating) is pressed and held,
		// a key going up is released. Unknown keys are dropped.
		void SetRawButtonState(Keys key, bool isDown, bool isRepeat) noexcept
		{
			(void)isRepeat;
			if (key == Keys::Unknown)
				return;
			if (isDown)
				m_rawState.SetPressed(key, true);
			m_rawState.SetDown(key, isDown);
		}
		// The Print Screen key reports only its release, which is its press:
		// it is pressed and held for the next distribution, then released.
		void PressPrint() noexcept
		{
			SetRawButtonState(Keys::Print, true, false);
			m_releasePrint = true;
		}
		// Forgets the pressed flags gathered so far.
		void ClearInput() noexcept { m_rawState.ClearPressed(); }
		const RawState& GetRawState() const noexcept { return m_rawState; }

		// The module's first member.
		core::Signal<const RawState&> onRawInput;

	private:
		RawState m_rawState;
		core::Window* m_pWindow = nullptr;
		bool m_releasePrint = false;
	};
}
