#include "engine/YAML/ListNode.h"

#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "engine/YAML/WriteText.h"

#include <stdexcept>

namespace vl::yaml
{
	void ListNode::CheckChild(const BaseNode* child)
	{
		if (!child)
			throw std::invalid_argument("A YAML list cannot hold a null node.");
	}

	MapNode& ListNode::AddMap(bool isFlow)
	{
		return AddNode(sys::makePointer<MapNode>(isFlow));
	}

	void ListNode::OnSetStringStore(StringStore* pStore)
	{
		for (auto& child : m_vChildren)
			if (child)
				child->SetStringStore(pStore);
	}

	void ListNode::OnSerialize(std::string& output, std::uint32_t indentation) const
	{
		if (IsInline())
		{
			output.push_back('[');
			for (std::uint32_t i = 0; i < m_vChildren.Size(); ++i)
			{
				if (i > 0)
					output += ", ";
				if (const auto* value = m_vChildren[i] ? m_vChildren[i]->As<ValueNode>() : nullptr)
					value->WriteScalar(output, true);
				else if (m_vChildren[i])
					m_vChildren[i]->Serialize(output, indentation);
			}
			output.push_back(']');
			return;
		}
		// An item's further lines (the rest of a map item) line up after the "- ".
		const std::uint32_t itemIndentation = indentation + 2;
		for (std::uint32_t i = 0; i < m_vChildren.Size(); ++i)
		{
			if (i > 0)
				impl::appendLineBreak(output, indentation);
			output += "- ";
			if (m_vChildren[i])
				m_vChildren[i]->Serialize(output, itemIndentation);
		}
	}
}
