#include "engine/Asset2/Declaration.h"

#include "engine/Asset2/Context.h"
#include "engine/Asset2/Registry.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/TypeRegistry.h"

namespace vl::asset2::impl
{
	Registry& registryOf(const core::BaseContext& context) { return getRegistryFromContext(context); }
}
