#pragma once
// The data of the ForEach loop nodes: "Reverse" visits the elements from the
// last to the first.

#include "engine/Event/Model/CommandData.h"

namespace vl::event
{
	struct ForEachLoopData final : CommandData<ForEachLoopData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		bool m_reverse;
	};
}
