#pragma once
// The engine side a running game needs in tests: the game services in an
// engine context, and the settings extensions every game carries.
// Header only: the suites of several areas include it.

#include "engine/Core/BaseContext.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "sdk/System/Pointer.h"
#include "tests/support/GameFillers.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vl::test
{
	// An engine context whose game entry holds the game services, all empty.
	struct GameEngineContext
	{
		vl::game::SceneStorage sceneStorage;
		vl::game::SceneManager sceneManager;
		vl::game::SceneIO sceneIO{sceneManager, sceneStorage};
		vl::game::GameManager gameManager;
		vl::game::Context game{sceneStorage, sceneManager, sceneIO, gameManager};
		core::BaseContext context;

		GameEngineContext() { context.game = &game; }
		GameEngineContext(const GameEngineContext&) = delete;
		GameEngineContext& operator=(const GameEngineContext&) = delete;
	};

	// Gives the game its scene and save settings at their type indices and
	// inert fillers at the indices below them.
	inline void addSettingsExtentions(vl::game::Game& game, const core::BaseContext& context)
	{
		const std::uint8_t sceneSettings = vl::game::SceneGameExtention::GetStaticType();
		const std::uint8_t saveSettings = vl::game::SaveGameExtention::GetStaticType();
		vl::game::Game::Extentions extentions;
		for (unsigned i = 0; i <= std::max(sceneSettings, saveSettings); ++i)
		{
			if (i == sceneSettings)
				extentions.EmplaceBack(sys::makePointer<vl::game::SceneGameExtention>(context));
			else if (i == saveSettings)
				extentions.EmplaceBack(sys::makePointer<vl::game::SaveGameExtention>());
			else
				extentions.EmplaceBack(sys::makePointer<impl::FillerExtention>(static_cast<std::uint8_t>(i)));
			extentions.Back()->SetGame(game);
		}
		game.AddExtentions(std::move(extentions));
	}
}
