#include "engine/Player/Package.h"

#include "engine/Player/BugReporterPlayerSystem.h"
#include "engine/Player/PlayerGameSystem.h"

namespace vl::player
{
	void Package::OnAddExtentions(const core::BaseContext& context)
	{
		PlayerGameSystem::Register(context, u"Engine\\Player");
		BugReporterPlayerSystem::Register(context, u"Engine\\Player");
	}
}
