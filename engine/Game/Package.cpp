#include "engine/Game/Package.h"

#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SaveVersion.h"

namespace vl::game
{
	void Package::OnRegisterTypes(const core::BaseContext&)
	{
		registerSaveVersionTypes();
	}

	void Package::OnAddExtentions(const core::BaseContext& context)
	{
		SaveGameExtention::Register(context, false);
	}
}
