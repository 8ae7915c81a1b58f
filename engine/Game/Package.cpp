#include "engine/Game/Package.h"

#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SceneGameExtention.h"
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
	}
}
