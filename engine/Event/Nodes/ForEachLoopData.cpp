#include "engine/Event/Nodes/ForEachLoopData.h"

namespace vl::event
{
	CommandDataDeclaration ForEachLoopData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Reverse", &ForEachLoopData::m_reverse, false));
		return CommandDataDeclaration(u"ForEachLoopData", std::move(entries), false, false);
	}
}
