#include "engine/Input/Package.h"

#include "engine/Input/GameSystem.h"

namespace vl::input
{
	void Package::OnAddExtentions(const core::BaseContext& context)
	{
		GameSystem::Register(context, u"Engine\\Input");
	}
}
