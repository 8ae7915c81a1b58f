#include "engine/Event/Integration/Package.h"

#include "engine/Event/Model/Registry.h"

namespace vl::event
{
	Package::Package()
	{
		Registry::RegisterScope(GLOBAL_SCOPE);
		// The root block is its own parent: the empty name.
		Registry::RegisterBlock(u"", u"");
	}
}
