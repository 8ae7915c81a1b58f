#include "../Model/EventModelTestSupport.h"
#include "CompileContextTestSupport.h"

#include "engine/Event/Compile/ConstantAttributeQuery.h"

#include <gtest/gtest.h>

#include <optional>

namespace vl::event::test
{
	TEST(ConstantAttributeQueryTest, ConstantsOfBrokenConnectedAndOwnAttributes)
	{
		registerTestStructs();
		StorageQueryEntry entry;
		RuntimeAttributeDeclaration brokenInTwo = queryAttribute(INT);
		brokenInTwo.brokenPinCount = 2;
		// Declared: two attributes broken into two pins each, then three connected ones and one constant.
		const RuntimeDeclaration declared({brokenInTwo, brokenInTwo, queryAttribute(INT), queryAttribute(INT), queryAttribute(INT), queryAttribute(INT)}, {});
		const RuntimeDeclaration expanded(std::vector<RuntimeAttributeDeclaration>(8, queryAttribute(INT)), {});

		RuntimeReturnDeclaration member = queryReturn(INT);
		member.SetBrokenSource({4, 2});
		const RuntimeDeclaration producerDeclaration({}, {queryReturn(INT), member, queryReturn(core::TypeId(core::VariableType::Struct))});
		RuntimeCommand evaluated({}, u"Evaluated", 10);
		evaluated.SetLinks({.id = 1, .entry = &entry, .declaration = &producerDeclaration, .fullDeclaration = &producerDeclaration});
		RuntimeCommand notEvaluated({}, u"Later", 11);
		notEvaluated.SetLinks({.id = 2, .entry = &entry, .declaration = &producerDeclaration, .fullDeclaration = &producerDeclaration});

		UnitConstantData constants;
		UnitConstantData::EvaluatedReturns results;
		results.vValues.push_back(core::Variable::FromValue(std::int32_t{11}));
		results.vValues.push_back(core::Variable::FromValue(std::int32_t{0}));
		results.vValues.push_back(core::Variable::FromValue(Triple{1, 2, 3}));
		results.evaluated = 1;
		constants.mEvaluatedReturns.emplace(1u, std::move(results));
		constants.mEvaluatedReturns.emplace(2u, UnitConstantData::EvaluatedReturns{{core::Variable::FromValue(std::int32_t{12})}, 0});
		std::vector<UnitConstantData::BrokenAttribute> listed;
		listed.push_back({0, core::Variable::FromValue(std::int32_t{100})});
		constants.mBrokenAttributes.emplace(3u, std::move(listed));

		const std::int32_t own[8] = {70, 71, 72, 73, 74, 75, 76, 5};
		std::vector<core::ConstVariableView> values;
		for (const std::int32_t& value : own)
			values.emplace_back(&value, INT);
		RuntimeCommand command({}, u"Reader", 12);
		command.SetLinks({.id = 3,
			.entry = &entry,
			.declaration = &expanded,
			.fullDeclaration = &declared,
			.brokenAttributes = 0b11,
			.vAttributeValues = values,
			.vReturnTargets = {{}, {}, {}, {}, {&notEvaluated, 0, 0xFF}, {&evaluated, 0, 0xFF}, {&evaluated, 1, 0xFF}}});
		ASSERT_EQ(command.GetTargetAttributeSlot(2), 4u);

		struct Case
		{
			const char* what;
			std::uint8_t slot;
			bool followBroken;
			std::optional<std::int32_t> expected;
			const RuntimeCommand* from;
		};
		const Case cases[] = {
			{"broken attribute with a listed constant", 0, true, 100, &command},
			{"broken attribute without a listed constant", 1, true, std::nullopt, nullptr},
			{"broken attribute read as it is stored", 1, false, 71, &command},
			{"fed by a command that was not evaluated", 2, true, std::nullopt, nullptr},
			{"fed by an evaluated return", 3, true, 11, &evaluated},
			{"fed by a member of an evaluated struct return", 4, true, 2, &evaluated},
			{"unconnected", 5, true, 5, &command},
		};
		for (const Case& c : cases)
		{
			const std::optional<ConstantAttributeState> answer = queryAttributeValue(constants, command, c.slot, c.followBroken);
			ASSERT_EQ(answer.has_value(), c.expected.has_value()) << c.what;
			if (!answer)
				continue;
			EXPECT_EQ(answer->command, c.from) << c.what;
			EXPECT_EQ(answer->GetValue().GetTypeId(), INT) << c.what;
			EXPECT_EQ(*static_cast<const std::int32_t*>(answer->GetValue().GetDataPointer()), *c.expected) << c.what;
		}
	}
}
