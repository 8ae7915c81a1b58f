#include "engine/Cutscene/NodeDeclaration.h"

#include "engine/Core/NativeType.h"
#include "engine/Cutscene/RuntimeNode.h"
#include "engine/Entity/Runtime/EntityReference.h"

#include <cstddef>

namespace vl::cutscene
{
	bool CutsceneNodeAttributeDeclaration::CanBindToActor() const noexcept
	{
		return GetTypeId() == core::typeIdOf<ecs::EntityReference*>();
	}

	CutsceneNodeDeclaration::Entries impl::appendBaseEntries(CutsceneNodeDeclaration::Entries own)
	{
		CutsceneNodeDeclaration::Entries entries = CutsceneRuntimeNode::GenerateEntries();
		entries.Reserve(std::size_t(entries.Size()) + own.Size());
		for (CutsceneNodeAttributeDeclaration& entry : own)
			entries.EmplaceBack(std::move(entry));
		return entries;
	}
}
