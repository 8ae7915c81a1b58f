#include "engine/Event/Nodes/SequenceCommandData.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/DynamicDeclaration.h"

namespace vl::event
{
	CommandDataDeclaration SequenceCommandData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"IsSequence", &SequenceCommandData::m_isSequence, false));
		// Setting the flag adds or removes a pin, so the declaration is built again.
		return CommandDataDeclaration(u"SequenceData", std::move(entries), true, false);
	}

	bool SequenceCommandData::IsSequence(const BaseCommandData* data) noexcept
	{
		return data && data->GetDynamicType() == GetStaticType() && static_cast<const SequenceCommandData*>(data)->m_isSequence;
	}

	bool SequenceCommandData::IsSequence(const RuntimeCommand& command) noexcept { return IsSequence(command.GetData()); }

	void SequenceCommandData::OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration)
	{
		const Command* command = context.TryGetCommand();
		if (command && IsSequence(command->TryGetData()))
			declaration.AddOutput(u"Then");
	}
}
