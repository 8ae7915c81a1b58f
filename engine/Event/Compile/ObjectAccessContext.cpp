#include "engine/Event/Compile/ObjectAccessContext.h"

#include "engine/Event/Bytecode/BytecodeGenerator.h"

namespace vl::event
{
	void ObjectAccessContext::WriteLoadContext() const
	{
		if (m_pSection)
			writeLoadSectionContext(m_generator, *m_pSection);
		else
			writeLoadThisContext(m_generator);
	}
}
