#include "engine/Event/Binding/InstructionOptimizer.h"

namespace vl::event
{
	void InstructionOptimizer::Run()
	{
		(void)m_name;
		(void)m_lifetimes;
		(void)m_callback;
		if (m_pStats)
			m_pStats->instructionsSeen += m_instructions.Size();
	}
}
