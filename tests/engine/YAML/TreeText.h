#pragma once
// A compact text of a YAML tree for comparing read trees in tables:
// maps {key=node, ...} (flow maps with "f{"), lists [..] ("f["), plain
// values as their text, 'single' and "double" quoted ones with their
// quotes, literal texts as |text| with \n for line feeds, null nodes as ~,
// entries without a node as key=∅.

#include "engine/YAML/Node.h"

#include <string>

namespace vl::yaml::test
{
	std::string describe(const BaseNode* node);
}
