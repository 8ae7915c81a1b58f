#include "engine/Game/ScenePlayerSystem.h"

#include "engine/Core/BaseContext.h"
#include "engine/Game/Log.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Input/Context.h"
#include "engine/Input/Module.h"
#include "engine/Input/RawState.h"

namespace vl::game
{
	ScenePlayerSystem::Declaration ScenePlayerSystem::GenerateDeclaration()
	{
		return Declaration(u"Scene", {});
	}

	void ScenePlayerSystem::OnInit(const player::PlayerContext& context)
	{
		// The signal keeps one entry per handler and object.
		context.GetBaseContext().input->module.onRawInput.Bind(core::bind<&ScenePlayerSystem::OnRawInput>(this));
	}

	void ScenePlayerSystem::Start()
	{
		const GameContext& game = GetPlayer();
		SceneGameSystem::Get(game).ActivateStartScene();
	}

	void ScenePlayerSystem::OnRawInput(const input::RawState& state)
	{
		// Only the frame of the press counts: holding the key resets once.
		if (!state.WasPressed(input::Keys::F12))
			return;
		Log::Info(nullptr, "Resetting player due to user-request.");
		const GameContext& game = GetPlayer();
		SceneGameSystem::Get(game).ResetGame();
	}
}
