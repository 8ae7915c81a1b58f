#pragma once
// The player system ("Scene") through which the player starts the game's
// first scene and the person at the keyboard resets the game: its Start
// activates and starts the project's start scene at once, and F12 pressed
// during play asks the scene game system for a game reset.

#include "engine/Player/PlayerSystem.h"

namespace vl::input
{
	struct RawState;
}

namespace vl::game
{
	class ScenePlayerSystem final : public player::PlayerSystem<ScenePlayerSystem>
	{
	public:
		// "Scene", without attributes.
		static Declaration GenerateDeclaration();

		void Start() override;

	private:
		// Listens to the input module's raw input; a second Init binds nothing more.
		void OnInit(const player::PlayerContext& context) override;
		void OnRawInput(const input::RawState& state);
	};
}
