#include "engine/Core/NodeName.h"

#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::core
{
	std::string createNodeName(sys::WStringView name, std::uint32_t uid, sys::WStringView scope)
	{
		std::string scopePart;
		if (!scope.IsEmpty())
			scopePart = sys::format(" in scope {0}", sys::narrowString(scope));
		return sys::format("'{0}'{1} (UID: {2})", sys::narrowString(name), scopePart, uid);
	}
}
