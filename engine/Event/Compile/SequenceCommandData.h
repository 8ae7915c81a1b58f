#pragma once
// The data of the Condition node (and of nodes bound as sequences): whether
// the node gets a third execution output "Then" that runs after whichever
// branch ran. The Condition node's callbacks: its pins, its compile-time
// warnings and its compile over the checked branch.

#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/RegistryEntry.h"

namespace vl::event
{
	class BaseCompilationContext;
	class CompilationContext;
	class CompilationErrorContext;
	class DynamicDeclaration;
	class EvaluationContext;
	class RuntimeCommand;

	struct SequenceCommandData final : CommandData<SequenceCommandData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		// Adds the output "Then" when the evaluated node's data has IsSequence set.
		static void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration);
		// False without data (or with data of another kind).
		static bool IsSequence(const BaseCommandData* data) noexcept;
		static bool IsSequence(const RuntimeCommand& command) noexcept;

		bool m_isSequence = false;
	};

	namespace impl
	{
		// The method's data when it is sequence data, else the command's own data
		// when that is; null otherwise.
		const SequenceCommandData* getSequenceData(const BaseCompilationContext& context) noexcept;
		bool isSequenceCommand(const BaseCompilationContext& context) noexcept;
	}

	// Condition: both outputs branch and are scoped; "Then" with IsSequence.
	struct ConditionCallback
	{
		static sys::Pointer<BaseCommandData> OnCreateData();
		static bool QueryConditionalOutputSlot(ConditionalSlotContext context) { return context.slot < 2; }
		static bool QueryScopedOutputSlot(ConditionalSlotContext context) { return context.slot < 2; }
		static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return ScopedCommandType::Scoped; }
		static void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration)
		{
			SequenceCommandData::OnGenerateDynamicDeclaration(context, declaration);
		}
		static void OnCheckCustomCompileErrors(CompilationErrorContext& context);
		// Output 0 when attribute 0 holds, output 1 when not, then "Then" for a sequence.
		static void OnCompile(CompilationContext& context);
	};
}
