#include "engine/Event/Compile/ConstantAttributeQuery.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"

namespace vl::event
{
	std::optional<ConstantAttributeState> queryAttributeValue(const UnitConstantData& data, const RuntimeCommand& command, std::uint8_t slot,
		bool followBroken)
	{
		if (followBroken)
		{
			if (command.IsAttributeBroken(slot))
			{
				const auto listed = data.mBrokenAttributes.find(command.GetID());
				if (listed == data.mBrokenAttributes.end())
					return std::nullopt;
				for (const UnitConstantData::BrokenAttribute& entry : listed->second)
					if (entry.slot == slot)
						return ConstantAttributeState{&command, entry.value.ToView()};
				return std::nullopt;
			}
			slot = command.GetTargetAttributeSlot(slot);
		}

		const RuntimeReturnTarget source = command.GetReturnTarget(slot);
		if (!source.command)
			return ConstantAttributeState{&command, command.GetAttributeValue(slot, false)};

		const auto evaluated = data.mEvaluatedReturns.find(source.command->GetID());
		if (evaluated == data.mEvaluatedReturns.end() || !evaluated->second.evaluated)
			return std::nullopt;
		const RuntimeReturnDeclaration& declaration = source.command->GetDeclaration(false).GetReturn(source.slot);
		const core::Variable& value = evaluated->second.vValues.at(declaration.GetSourceSlot(source.slot));
		if (!declaration.IsBroken())
			return ConstantAttributeState{source.command, value.ToView()};
		// A member of a struct return: its offset inside the evaluated struct, seen with the member's type.
		const auto* structData = static_cast<const unsigned char*>(value.GetDataPointer());
		return ConstantAttributeState{source.command, core::ConstVariableView(structData + declaration.GetBrokenSource().brokenMarker, declaration.type)};
	}
}
