#pragma once
// What a unit knows of constant values before it is compiled, and the query
// of an attribute's constant over it: the constants of broken attributes
// (split from a struct or replaced), and the returns of commands evaluated at
// compile time. The answer views data the unit keeps; it is valid while the
// unit's constant data lives and is not changed.

#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/HashMap.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vl::event
{
	class RuntimeCommand;

	// Keyed by the commands' ids in the unit.
	struct UnitConstantData
	{
		struct BrokenAttribute
		{
			std::uint8_t slot = 0;
			core::Variable value;
		};
		struct EvaluatedReturns
		{
			// One per return slot.
			std::vector<core::Variable> vValues;
			std::uint8_t evaluated = 0;
		};

		sys::HashMap<std::uint32_t, std::vector<BrokenAttribute>> mBrokenAttributes;
		sys::HashMap<std::uint32_t, EvaluatedReturns> mEvaluatedReturns;
	};

	struct ConstantAttributeState
	{
		// The queried command, or the command whose return the value is.
		const RuntimeCommand* command = nullptr;
		core::ConstVariableView value;

		core::ConstVariableView GetValue() const noexcept { return value; }
	};

	// The constant of attribute `slot`; none for a broken attribute without a
	// listed constant or one fed by a command that was not evaluated. With
	// `followBroken` clear a broken attribute is read like any other.
	std::optional<ConstantAttributeState> queryAttributeValue(const UnitConstantData& data, const RuntimeCommand& command, std::uint8_t slot,
		bool followBroken);
}
