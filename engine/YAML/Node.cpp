#include "engine/YAML/Node.h"

#include "engine/YAML/StringStore.h"

#include <stdexcept>

namespace vl::yaml
{
	sys::WStringView BaseNode::StoreString(sys::WStringView text) const
	{
		if (!m_pStringStore)
			throw std::logic_error("A text can only be stored in a YAML node that belongs to an output document.");
		return m_pStringStore->Store(text);
	}

	void NullNode::OnSerialize(std::string& output, std::uint32_t) const
	{
		output += "null";
	}

	void ForwardNode::OnSerialize(std::string& output, std::uint32_t indentation) const
	{
		m_pTarget->Serialize(output, indentation);
	}
}
