#include "engine/Cutscene/Package.h"

#include "engine/Cutscene/BuiltinNodes.h"

namespace vl::cutscene
{
	void Package::OnRegisterEvents()
	{
		registerBuiltinNodes(m_registry);
	}
}
