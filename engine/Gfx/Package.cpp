#include "engine/Gfx/Package.h"

#include "engine/Gfx/DebugPrintPlayerSystem.h"

namespace vl::gfx
{
	void Package::OnAddExtentions(const core::BaseContext& context)
	{
		DebugPrintPlayerSystem::Register(context, u"Engine\\Gfx");
	}
}
