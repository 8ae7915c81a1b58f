#include "samples/Builder/BuildContext.h"

#include "engine/Core/GameExtention.h"
#include "engine/Core/GameTimeExtention.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/ScriptTypes.h"

namespace vl::sample
{
	BuildContext::BuildContext()
	{
		m_core.moduleManager = &m_moduleManager;
		m_context.core = &m_core;
		m_context.game = &m_game;
		m_context.engineIO = &m_engineIO;
		m_context.asset2 = &m_assetPackage.GetContext();

		// Scene references (the start scene) are written by their keys.
		game::registerGameScriptTypes(m_sceneStorage);
		// The asset package's extensions, then the core package's, then the game package's.
		m_assetPackage.OnAddExtentions(m_context);
		core::GameExtention::Register(m_context, true);
		core::GameTimeExtention::Register(m_context, false);
		game::SceneGameExtention::Register(m_context, false);
		game::SaveGameExtention::Register(m_context, false);
	}
}
