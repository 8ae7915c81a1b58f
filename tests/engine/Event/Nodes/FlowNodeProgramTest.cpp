// Condition, Sequence, Parallel and NoOp compiled and run as generated code:
// which branches run, in which order, and what is not compiled at all.

#include "tests/engine/Event/Nodes/FlowNodeTestSupport.h"

#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/UnitRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		struct ConditionCase
		{
			const char* name;
			// 0: run-time condition; 1: constant true; 2: constant false.
			int constant;
			// Marker digits of True, False and Then (0: not connected); a negative digit leaves the frame.
			int onTrue, onFalse, onThen;
			// Traces for condition bytes 1 and 0 (one trace for a constant).
			std::vector<std::uint32_t> traces;
			// Markers whose code must not be written.
			std::vector<int> notCompiled = {};
		};

		RuntimeCommand* conditionMarker(FlowNodeUnit& unit, int digit)
		{
			return digit == 0 ? nullptr : &unit.Marker(digit < 0 ? -digit : digit, digit < 0);
		}
	}

	TEST(FlowNodeProgramTest, ConditionRunsTheBranchItsValueChooses)
	{
		const ConditionCase cases[] = {
			{"both branches", 0, 1, 2, 0, {1, 2}},
			{"only True", 0, 1, 0, 0, {1, 0}},
			{"only False", 0, 0, 2, 0, {0, 2}},
			{"constant true", 1, 1, 2, 0, {1}, {2}},
			{"constant false", 2, 1, 2, 0, {2}, {1}},
			{"Then after either branch", 0, 1, 2, 3, {13, 23}},
			{"Then after a branch that stays", 0, -1, 0, 3, {1, 3}},
			{"Then after the constant branch", 1, 1, 2, 3, {13}, {2}},
			{"both leave: no Then", 0, -1, -2, 3, {1, 2}, {3}},
			{"no branch: only Then", 0, 0, 0, 3, {3, 3}},
		};
		for (const ConditionCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			FlowNodeUnit unit;
			RuntimeCommand* onTrue = conditionMarker(unit, row.onTrue);
			RuntimeCommand* onFalse = conditionMarker(unit, row.onFalse);
			std::vector<RuntimeCommand*> outputs{onTrue, onFalse};
			if (row.onThen != 0)
				outputs.push_back(conditionMarker(unit, row.onThen));
			const core::Variable constant = row.constant == 0 ? core::Variable() : core::Variable::FromValue(row.constant == 1);
			unit.Condition(outputs, constant, row.onThen != 0);
			const std::vector<std::uint8_t> conditions = row.constant == 0 ? std::vector<std::uint8_t>{1, 0} : std::vector<std::uint8_t>{0};
			EXPECT_EQ(unit.Run(conditions), row.traces);
			for (const int digit : row.notCompiled)
				EXPECT_FALSE(unit.HasMarker(digit)) << digit << "\n" << ::testing::PrintToString(unit.code);
			if (row.onTrue == 0 && row.onFalse == 0)
			{
				// The condition is not even read.
				EXPECT_FALSE(std::any_of(unit.code.begin(), unit.code.end(), [](const std::string& line) { return line.starts_with("JumpIf"); }))
					<< ::testing::PrintToString(unit.code);
			}
		}
	}

	TEST(FlowNodeProgramTest, SequenceStopsAfterAnOutputThatLeavesTheFrame)
	{
		for (const bool secondLeaves : {false, true})
		{
			SCOPED_TRACE(secondLeaves ? "second output leaves" : "all go on");
			FlowNodeUnit unit;
			RuntimeCommand& one = unit.Marker(1);
			RuntimeCommand& two = unit.Marker(2, secondLeaves);
			RuntimeCommand& three = unit.Marker(3);
			unit.first = &unit.Node(u"Sequence", {&one, &two, &three});
			EXPECT_EQ(unit.Run({0}), (std::vector<std::uint32_t>{secondLeaves ? 12u : 123u}));
			EXPECT_EQ(unit.HasMarker(3), !secondLeaves);
		}
	}

	TEST(FlowNodeProgramTest, ParallelRunsItsBranchesThenContinues)
	{
		struct ParallelCase
		{
			const char* name;
			std::vector<int> branches;
			bool sequence;
			std::uint32_t trace;
			bool multiplexed;
		};
		const ParallelCase cases[] = {
			{"two branches, then Then", {1, 2}, true, 123, true},
			{"without IsSequence", {1, 2}, false, 12, true},
			{"an unconnected branch is skipped", {0, 2}, true, 23, true},
			{"no branch: nothing multiplexed", {0, 0}, true, 3, false},
		};
		for (const ParallelCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			FlowNodeUnit unit;
			std::vector<RuntimeCommand*> outputs;
			for (const int digit : row.branches)
				outputs.push_back(digit == 0 ? nullptr : &unit.Marker(digit));
			if (row.sequence)
				outputs.push_back(&unit.Marker(3));
			unit.scope.multiplex = 1;
			unit.first = &unit.Node(u"Parallel", outputs, {}, {}, {}, row.sequence);
			for (std::uint8_t slot = 0; slot < row.branches.size(); ++slot)
			{
				unit.scope.vOutputs[slot].multiplex = 1;
				unit.scope.vOutputs[slot].parallel = 1;
			}
			EXPECT_EQ(unit.Run({0}), (std::vector<std::uint32_t>{row.trace})) << ::testing::PrintToString(unit.code);
			const std::vector<std::string>& code = unit.code;
			const bool multiplexed = std::any_of(code.begin(), code.end(), [](const std::string& line) { return line.starts_with("BeginMultiplex"); });
			EXPECT_EQ(multiplexed, row.multiplexed) << ::testing::PrintToString(code);
		}
	}

	TEST(FlowNodeProgramTest, NoOpWritesANoOpAndContinues)
	{
		FlowNodeUnit unit;
		RuntimeCommand& next = unit.Marker(4);
		unit.first = &unit.Node(u"NoOp", {&next});
		EXPECT_EQ(unit.Run({0}), (std::vector<std::uint32_t>{4}));
		EXPECT_TRUE(unit.HasLine("NoOp"));
	}

	TEST(FlowNodeProgramTest, ConditionWarnsOfMissingBranchesAndAnUnreachableThen)
	{
		struct WarningCase
		{
			const char* name;
			bool onTrue, onFalse, sequence;
			std::vector<std::uint16_t> outputStates;
			std::vector<std::string> messages;
		};
		const std::string noBranch = "7 Condition has no code associated with eigther 'true' or 'false' branch.";
		const std::string unreachable = "3 Sequence-point post-condition is unreachable, as both true/false branches exit the current frame.";
		const WarningCase cases[] = {
			{"no branch", false, false, true, {2, 2, 0}, {noBranch}},
			{"both leave, Then connected", true, true, true, {2, 2, 0}, {unreachable}},
			{"one stays", true, true, true, {2, 0, 0}, {}},
			{"both leave, no IsSequence", true, true, false, {2, 2}, {}},
		};
		for (const WarningCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			FlowNodeUnit unit;
			std::vector<RuntimeCommand*> outputs{row.onTrue ? &unit.Marker(1) : nullptr, row.onFalse ? &unit.Marker(2) : nullptr};
			if (row.sequence)
				outputs.push_back(&unit.Marker(3));
			RuntimeCommand& node = unit.Condition(outputs, core::Variable::FromValue(true), row.sequence);
			unit.unit.unitRecord.mAnalysis[&node].vOutputStates = row.outputStates;
			std::vector<std::string> messages;
			unit.unit.unitRecord.messages.SetCallback(&messages, [](void* user, const CompilerMessage& message)
				{
					static_cast<std::vector<std::string>*>(user)->push_back(
						std::to_string(message.GetNumber() - 1) + " " + sys::toUtf8(message.GetText()));
				});
			const impl::BaseCommandState state;
			CompilationErrorContext context(node, unit.unit.unitRecord, state);
			node.GetEntry()->CheckCustomCompileErrors(context);
			ASSERT_EQ(messages.size(), row.messages.size()) << ::testing::PrintToString(messages);
			for (std::size_t index = 0; index < messages.size(); ++index)
			{
				// The kind, then the kind's title before the text.
				EXPECT_EQ(messages[index].substr(0, 2), row.messages[index].substr(0, 2)) << messages[index];
				EXPECT_NE(messages[index].find(row.messages[index].substr(2)), std::string::npos) << messages[index];
			}
		}
	}
}
