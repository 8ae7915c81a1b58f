#include "engine/Api/BaseEngine.h"
#include "engine/Api/NullEngine.h"

namespace vl::api
{
	BaseEngine& createEngine(platform::InstanceHandle instance, bool editor)
	{
		return *new null::Engine(instance, editor);
	}
}
