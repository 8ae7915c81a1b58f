#pragma once
// The narrow text by which node-graph messages name a node:
// 'Add' in scope Main (UID: 12), or 'Add' (UID: 12) without scope.

#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::core
{
	std::string createNodeName(sys::WStringView name, std::uint32_t uid, sys::WStringView scope);
}
