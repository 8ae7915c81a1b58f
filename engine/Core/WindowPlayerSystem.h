#pragma once
// The player system between a running game and the engine's main window:
// it titles the window with the game's name, sizes it, switches it between
// full screen and windowed, and tells the size of the primary display.

#include "engine/Math/Vector2.h"
#include "engine/Player/PlayerSystem.h"

namespace vl::core
{
	class Window;

	class WindowPlayerSystem final : public player::PlayerSystem<WindowPlayerSystem>
	{
	public:
		// "Window", without attributes.
		static Declaration GenerateDeclaration();

		// The monitor rectangle's size of the primary display.
		math::Vector2<int> GetScreenSize() const;
		// The size and style operations need the window: call them after Init.
		void SetSize(math::Vector2<int> size);
		// Windowed: the window is centred on the primary display; full screen:
		// it moves to (0, 0).
		void SetWindowed(bool windowed);

	private:
		void OnInit(const player::PlayerContext& context) override;

		Window* m_pWindow = nullptr;
	};
}
