#pragma once
// What a node type's precompile step sees before any code of its unit is
// written: the base queries of the command, whether the code being prepared
// is a finalizer, the mask of method locals that finalizer reads (the frame
// keeps those alive for it), and the unit's compiler messages.

#include "engine/Event/Bytecode/CompilerMessage.h"
#include "engine/Event/Compile/BaseCompilationContext.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::event
{
	class CompilerMessageSink;
	class MethodSpecialisationSet;

	class PrecompilationContext : public BaseCompilationContext
	{
	public:
		// Locals a finalizer can be told about: the bits of the read mask.
		static constexpr std::uint8_t MAX_FINALIZER_LOCALS = 32;

		// The mask and the message sink are the unit's; neither is owned.
		PrecompilationContext(const RuntimeCommand& command, const RuntimeExecutionUnit& unit, const RuntimeInstance& instance,
			const RuntimeMethod* method, const BaseCommandData* methodData, std::uint32_t& finalizerReadMask, CompilerMessageSink& messages,
			bool finalizer) noexcept;

		bool IsFinalizer() const noexcept { return m_finalizer; }
		std::uint32_t GetFinalizerReadMask() const noexcept { return *m_pReadMask; }

		// Queued for the context's command.
		void ReportError(CompileError error, sys::WStringView text) const;
		// While a finalizer is prepared, marks the local as read by it; false
		// (the mask unchanged) for an index the mask has no bit for.
		bool MarkLocalRead(std::uint8_t index) noexcept;

		// Where calls of methods with used data ask for the variants they need; null: nothing is asked.
		void SetSpecialisations(MethodSpecialisationSet* specialisations) noexcept { m_pSpecialisations = specialisations; }
		MethodSpecialisationSet* GetSpecialisations() const noexcept { return m_pSpecialisations; }

	private:
		MethodSpecialisationSet* m_pSpecialisations = nullptr;
		std::uint32_t* m_pReadMask;
		CompilerMessageSink* m_pMessages;
		bool m_finalizer;
	};
}
