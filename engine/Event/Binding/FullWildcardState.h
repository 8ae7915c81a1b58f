#pragma once
// Settles the wildcard types of a graph's nodes together: a node whose
// wildcard pins connect to others takes its type from them.
//
// This form brings each node's pins up to date and keeps the wildcard types
// the nodes hold; it never fails. The resolution across connections
// replaces it where the node libraries supply their connection walk.

#include <vector>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::event
{
	class Command;
	class UnitContext;

	// True when every node's state was resolved; an empty work list succeeds at once.
	bool evaluateAndUpdateFullState(const UnitContext& unit, const core::BaseContext& context, std::vector<Command*>& work);
}
