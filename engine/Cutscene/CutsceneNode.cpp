#include "engine/Cutscene/CutsceneNode.h"

#include "engine/Cutscene/NodeDeclaration.h"

namespace vl::cutscene
{
	sys::WStringView CutsceneNode::GetNodeName() const noexcept
	{
		return m_pDeclaration->GetName();
	}

	bool CutsceneNode::HasInput() const noexcept
	{
		return m_pDeclaration->HasInput();
	}

	std::uint8_t CutsceneNode::GetNumConnections(PinType type) const noexcept
	{
		if (type == PinType::Input)
			return HasInput() ? 1 : 0;
		return m_vOutputs.Size();
	}
}
