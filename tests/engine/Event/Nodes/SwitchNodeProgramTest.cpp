// Switch nodes compiled and run as generated code: which output an index
// reaches in each shape of the compiled code, and the check of a switch
// without used outputs.

#include "tests/engine/Event/Nodes/SwitchNodeTestSupport.h"

#include "engine/Event/Compile/CompilationErrorContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		struct SwitchShapeRow
		{
			const char* name;
			// Marker digits of Output0, Output1, Output2 and Default (0: not connected);
			// equal digits share one marker node.
			std::vector<std::int32_t> outputs;
			std::optional<std::int32_t> constant;
			std::vector<std::int32_t> indices;
			std::vector<std::uint32_t> traces;
			std::vector<std::string> codeHas = {};
			std::vector<std::string> codeLacks = {};
		};
	}

	TEST(SwitchNodeProgramTest, SwitchIntReachesTheOutputOfEachShape)
	{
		const SwitchShapeRow rows[] = {
			{"three outputs", {1, 2, 3, 9}, {}, {0, 1, 2, 3, -1}, {1, 2, 3, 9, 9}, {"CallFunctor RangeCheckDuplicate, 3", "JumpTable"}},
			{"constant 2", {1, 2, 3, 9}, 2, {0, 5}, {3, 3}, {}, {"JumpTable", "PushIntConst 1", "PushIntConst 9"}},
			{"constant 3 is the default", {1, 2, 3, 9}, 3, {0}, {9}, {}, {"PushIntConst 3"}},
			{"constant -1 is the default", {1, 2, 3, 9}, -1, {0}, {9}},
			{"no output: default only out of range", {0, 0, 0, 9}, {}, {0, 2, 3, -1}, {0, 0, 9, 9}, {"CallFunctor RangeCheck, 3"}, {"JumpTable"}},
			{"one output compares", {0, 2, 0, 9}, {}, {1, 0, 2, 7, -1}, {2, 9, 9, 9, 9}, {"PushByteConst 1", "EqualsWord"}, {"JumpTable"}},
			{"one output, no default", {0, 2, 0, 0}, {}, {1, 0}, {2, 0}, {"EqualsWord"}},
			{"unconnected output in range runs nothing", {1, 0, 3, 9}, {}, {1, 0, 2, 4}, {0, 1, 3, 9}, {"JumpTable"}},
			{"same target shares its code", {5, 0, 5, 9}, {}, {0, 1, 2, 3}, {5, 0, 5, 9}, {"JumpTable"}},
		};
		for (const SwitchShapeRow& row : rows)
		{
			SCOPED_TRACE(row.name);
			SwitchRig rig;
			std::vector<RuntimeCommand*> outputs;
			std::vector<std::pair<std::int32_t, RuntimeCommand*>> markers;
			for (const std::int32_t digit : row.outputs)
			{
				if (digit == 0)
				{
					outputs.push_back(nullptr);
					continue;
				}
				const auto known = std::find_if(markers.begin(), markers.end(), [&](const auto& marker) { return marker.first == digit; });
				outputs.push_back(known != markers.end() ? known->second : markers.emplace_back(digit, &rig.flow.Marker(digit)).second);
			}
			const core::TypeId intType(core::VariableType::Int);
			rig.Switch(u"SwitchInt", outputs, intType,
				row.constant ? std::optional<core::Variable>(core::Variable::FromValue(*row.constant)) : std::nullopt);
			EXPECT_EQ(rig.Run(row.indices), row.traces);
			EXPECT_TRUE(rig.Messages().empty()) << ::testing::PrintToString(rig.Messages());
			for (const std::string& line : row.codeHas)
				EXPECT_TRUE(rig.HasLine(line)) << line << "\n" << ::testing::PrintToString(rig.flow.code);
			for (const std::string& line : row.codeLacks)
				EXPECT_FALSE(rig.HasLine(line)) << line << "\n" << ::testing::PrintToString(rig.flow.code);
			if (row.name == std::string("same target shares its code"))
			{
				EXPECT_EQ(std::count(rig.flow.code.begin(), rig.flow.code.end(), "PushIntConst 5"), 1);
			}
		}
	}

	TEST(SwitchNodeProgramTest, ASwitchWithoutUsedOutputsIsAnUnusedNode)
	{
		for (const bool connected : {false, true})
		{
			SCOPED_TRACE(connected);
			SwitchRig rig;
			RuntimeCommand& node = rig.Switch(u"SwitchInt", {nullptr, connected ? &rig.flow.Marker(1) : nullptr, nullptr},
				core::TypeId(core::VariableType::Int), core::Variable::FromValue(std::int32_t(0)));
			const impl::BaseCommandState state;
			CompilationErrorContext context(node, rig.flow.unit.unitRecord, state);
			node.GetEntry()->CheckCustomCompileErrors(context);
			const std::vector<std::string> expected =
				connected ? std::vector<std::string>{} : std::vector<std::string>{"4 Unused node: Switch-node has no used output-pins."};
			ASSERT_EQ(rig.Messages().size(), expected.size()) << ::testing::PrintToString(rig.Messages());
			if (!expected.empty())
			{
				EXPECT_EQ(rig.Messages()[0].substr(0, 2), "4 ");
				EXPECT_NE(rig.Messages()[0].find("Switch-node has no used output-pins."), std::string::npos) << rig.Messages()[0];
			}
		}
	}
}
