#include "engine/Event/Compile/PrecompilationContext.h"

#include "engine/Event/Binding/CompilerMessageSink.h"

namespace vl::event
{
	PrecompilationContext::PrecompilationContext(const RuntimeCommand& command, const RuntimeExecutionUnit& unit, const RuntimeInstance& instance,
		const RuntimeMethod* method, const BaseCommandData* methodData, std::uint32_t& finalizerReadMask, CompilerMessageSink& messages,
		bool finalizer) noexcept
		: BaseCompilationContext(command, unit, instance, method, methodData), m_pReadMask(&finalizerReadMask), m_pMessages(&messages),
		  m_finalizer(finalizer)
	{
	}

	void PrecompilationContext::ReportError(CompileError error, sys::WStringView text) const
	{
		impl::reportCommandMessage(*m_pMessages, error, &GetCommand(), text);
	}

	bool PrecompilationContext::MarkLocalRead(std::uint8_t index) noexcept
	{
		if (!m_finalizer)
			return true;
		if (index >= MAX_FINALIZER_LOCALS)
			return false;
		*m_pReadMask |= std::uint32_t(1) << index;
		return true;
	}
}
