#pragma once
// The data of the branching nodes that can continue after their branches:
// with "IsSequence" set the node gets one more execution output, "Then",
// which runs once the branches are done.

#include "engine/Event/Model/CommandData.h"

namespace vl::event
{
	class DynamicDeclaration;
	class EvaluationContext;
	class RuntimeCommand;

	struct SequenceCommandData final : CommandData<SequenceCommandData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		// "Then" after the declared outputs when the command's data asks for it.
		static void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration);
		// False without data (or with data of another kind).
		static bool IsSequence(const BaseCommandData* data) noexcept;
		static bool IsSequence(const RuntimeCommand& command) noexcept;

		bool m_isSequence;
	};
}
