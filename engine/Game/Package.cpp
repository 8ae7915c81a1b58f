#include "engine/Game/Package.h"

#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/SaveVersion.h"

namespace vl::game
{
	void Package::OnRegisterTypes(const core::BaseContext&)
	{
		registerSaveVersionTypes();
	}

	void Package::OnAddExtentions(const core::BaseContext& context)
	{
		SceneGameExtention::Register(context, false);
		SaveGameExtention::Register(context, false);
	}
}
