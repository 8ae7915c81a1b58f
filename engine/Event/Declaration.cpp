#include "engine/Event/Declaration.h"

namespace vl::event
{
	Declaration::Declaration(std::u16string name, Inputs inputs, Outputs outputs, Attributes attributes, Returns returns) noexcept
		: BaseDeclaration(std::move(name)), m_vInputs(std::move(inputs)), m_vOutputs(std::move(outputs)),
		  m_vAttributes(std::move(attributes)), m_vReturns(std::move(returns))
	{
		for (const AttributeDeclaration& attribute : m_vAttributes)
			if (attribute.Repeat())
				m_repeatSlots |= 2;
		for (const OutputDeclaration& output : m_vOutputs)
			if (output.Repeat())
				m_repeatSlots |= 1;
	}
}
