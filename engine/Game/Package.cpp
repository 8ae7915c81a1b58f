#include "engine/Game/Package.h"

#include "engine/Game/DeveloperPlayerSystem.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/SaveStateGameSystem.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneLayerSceneSystem.h"
#include "engine/Game/ScenePlayerSystem.h"
#include "engine/Game/ScriptTypes.h"

namespace vl::game
{
	void Package::OnRegisterTypes(const core::BaseContext&)
	{
		registerGameScriptTypes(m_sceneStorage);
	}

	// A type's index is its place in its family's list: the order below is
	// the order of the game's extensions and of the runtimes' systems.
	void Package::OnAddExtentions(const core::BaseContext& context)
	{
		SceneGameExtention::Register(context, false);
		SaveGameExtention::Register(context, false);
		SceneGameSystem::Register(context, u"Engine\\Game");
		// The scene game system installs its save check in it and asks it for game resets.
		SaveStateGameSystem::Register(context, u"Engine\\Game");
		SceneLayerSceneSystem::Register(context, u"Engine\\Game");
		ScenePlayerSystem::Register(context, u"Engine\\Game");
		DeveloperPlayerSystem::Register(context, u"Engine\\Game");
	}
}
