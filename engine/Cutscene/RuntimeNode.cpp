#include "engine/Cutscene/RuntimeNode.h"

#include "engine/Core/Variable.h"
#include "engine/Cutscene/Log.h"
#include "engine/Event/Runtime/RuntimeException.h"

namespace vl::cutscene
{
	bool CutsceneRuntimeNode::Evaluate()
	{
		// Attribute bindings to the cutscene's script join here with the
		// cutscene runtime; until then the stored value is the bound one.
		try
		{
			m_condition = EvaluateCondition(m_condition);
		}
		catch (const event::RuntimeException&)
		{
			Log::Error(nullptr, "Error while trying to evaluate bindings for CutsceneNode {}.", m_nodeUID);
			m_condition = false;
		}
		return m_condition;
	}

	CutsceneNodeDeclaration::Entries CutsceneRuntimeNode::GenerateEntries()
	{
		CutsceneNodeDeclaration::Entries entries;
		entries.EmplaceBack(makeNodeAttribute(u"Condition", &CutsceneRuntimeNode::m_condition,
			core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(true))));
		return entries;
	}
}
