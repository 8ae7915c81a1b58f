#pragma once
// What loading and building a project needs of an engine: the asset, core
// and game entries of the engine context, with the engine's extension types
// registered in the engine's order (the asset area's plug-in, game, scene and
// engine extensions; the entity area's scene extension "Entities"; then the
// game extensions "Plugins" for the
// pre-construction pass, "GameTime", "Scenes" and "Save") and the game's
// script types known
// (scene references resolve in this context's scene storage). Further
// types (of a test) may be registered through the game manager before the
// first project is loaded.

#include "engine/Asset2/Package.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/Context.h"
#include "engine/Core/EngineIO.h"
#include "engine/Core/ModuleManager.h"
#include "engine/Entity/Package.h"
#include "engine/Event/Integration/Package.h"
#include "engine/Game/Context.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"

namespace vl::sample
{
	class BuildContext
	{
	public:
		BuildContext();
		BuildContext(const BuildContext&) = delete;
		BuildContext& operator=(const BuildContext&) = delete;

		const core::BaseContext& GetContext() const noexcept { return m_context; }
		game::GameManager& GetGameManager() noexcept { return m_gameManager; }
		// The engine data reader of this context, with the asset area's engine extension.
		const core::EngineIO& GetEngineIO() const noexcept { return m_engineIO; }
		asset2::Context& GetAssets() noexcept { return m_assetPackage.GetContext(); }

	private:
		// Outlives the readers below, whose extensions hold its reader.
		asset2::Package m_assetPackage;
		// Script class assets ("Event") of the project's blocks.
		event::Package m_eventPackage;
		// Scene worlds are read and written with the entity area's types.
		ecs::Package m_ecsPackage;
		core::ModuleManager m_moduleManager;
		core::EngineIO m_engineIO;
		game::SceneStorage m_sceneStorage;
		game::SceneManager m_sceneManager;
		game::SceneIO m_sceneIO{m_sceneManager, m_sceneStorage};
		game::GameManager m_gameManager;
		core::Context m_core;
		game::Context m_game{m_sceneStorage, m_sceneManager, m_sceneIO, m_gameManager};
		core::BaseContext m_context;
	};
}
