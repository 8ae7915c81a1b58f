// WhileLoop, DoWhileLoop and Break compiled and run as generated code: how
// often the body runs, where a Break leaves, and what is not compiled.

#include "tests/engine/Event/Nodes/FlowNodeTestSupport.h"

#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/UnitRecord.h"

#include <gtest/gtest.h>

#include <string>

#include <vector>

namespace vl::event::test
{
	namespace
	{
		struct LoopCase
		{
			const char* name;
			const char16_t* node;
			// 0: run-time condition (steady within the run); 1: constant true; 2: constant false.
			int constant;
			// The body's marker 1 is followed by a Break.
			bool breaks;
			// Traces for condition bytes 1 and 0 (one trace for a constant); "Finished" marks 2.
			std::vector<std::uint32_t> traces;
			bool bodyCompiled = true;
		};

		// The loop node; Condition() of the unit reads the condition.
		RuntimeCommand& loopNode(FlowNodeUnit& unit, const LoopCase& row)
		{
			RuntimeCommand& body = unit.Marker(1);
			if (row.breaks)
			{
				unit.declarations.emplace_back(std::vector<RuntimeAttributeDeclaration>{}, std::vector<RuntimeReturnDeclaration>{}, 1, 0);
				RuntimeCommand& stop = unit.unit.Add({}, {.entry = &flowEntry(u"Break"), .declaration = &unit.declarations.back()});
				body.SetLinks({.id = body.GetID(), .entry = body.GetEntry(), .declaration = &body.GetDeclaration(false),
					.fullDeclaration = &body.GetDeclaration(true), .vOutputTargets = {{&stop, 0}}});
			}
			RuntimeCommand& finished = unit.Marker(2);
			const core::Variable constant = row.constant == 0 ? core::Variable() : core::Variable::FromValue(row.constant == 1);
			return unit.Condition({&body, &finished}, constant, false, row.node);
		}
	}

	TEST(LoopNodeProgramTest, ConditionalLoopsRunTheirBodyAsTheConditionSays)
	{
		const LoopCase cases[] = {
			{"While, constant false: no body", u"WhileLoop", 2, false, {2}, false},
			{"While, constant true, left by Break", u"WhileLoop", 1, true, {12}},
			{"While, run-time condition, Break", u"WhileLoop", 0, true, {12, 2}},
			{"DoWhile, constant false: one run", u"DoWhileLoop", 2, false, {12}},
			{"DoWhile, constant true, left by Break", u"DoWhileLoop", 1, true, {12}},
			{"DoWhile, run-time condition, Break", u"DoWhileLoop", 0, true, {12, 12}},
		};
		for (const LoopCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			FlowNodeUnit unit;
			loopNode(unit, row);
			const std::vector<std::uint8_t> conditions = row.constant == 0 ? std::vector<std::uint8_t>{1, 0} : std::vector<std::uint8_t>{0};
			EXPECT_EQ(unit.Run(conditions), row.traces) << ::testing::PrintToString(unit.code);
			EXPECT_EQ(unit.HasMarker(1), row.bodyCompiled);
		}
	}

	TEST(LoopNodeProgramTest, ABreakInsideAConditionLeavesTheLoop)
	{
		// WhileLoop(true) { Condition(true) { mark 1; Break } } then mark 2: the Break leaves the loop, not the Condition.
		FlowNodeUnit unit;
		const core::Variable yes = core::Variable::FromValue(true);
		RuntimeCommand& mark = unit.Marker(1);
		unit.declarations.emplace_back(std::vector<RuntimeAttributeDeclaration>{}, std::vector<RuntimeReturnDeclaration>{}, 1, 0);
		RuntimeCommand& stop = unit.unit.Add({}, {.entry = &flowEntry(u"Break"), .declaration = &unit.declarations.back()});
		mark.SetLinks({.id = mark.GetID(), .entry = mark.GetEntry(), .declaration = &mark.GetDeclaration(false),
			.fullDeclaration = &mark.GetDeclaration(true), .vOutputTargets = {{&stop, 0}}});
		RuntimeCommand& inner = unit.Node(u"Condition", {&mark, nullptr}, {queryAttribute(core::TypeId(core::VariableType::Bool))}, {yes.ToView()}, {{}});
		RuntimeCommand& finished = unit.Marker(2);
		unit.Condition({&inner, &finished}, yes, false, u"WhileLoop");
		EXPECT_EQ(unit.Run({0}), (std::vector<std::uint32_t>{12})) << ::testing::PrintToString(unit.code);
	}

	TEST(LoopNodeProgramTest, DoWhileWarnsOfABodyThatAlwaysLeaves)
	{
		struct DoWhileWarningCase
		{
			const char* name;
			bool constant;
			std::uint16_t bodyState;
			std::vector<std::string> messages;
		};
		const std::string firstRun = "3 DoWhile-loop will always exit frame during first iteration, and while never evaluate its condition.";
		const std::string mainBlock = "3 Unreachable code after 'Node'-block at slot '1': The nodes main-block always exits the current frame before ending.";
		const DoWhileWarningCase cases[] = {
			{"run-time condition, body leaves", false, 2, {firstRun, mainBlock}},
			{"constant condition, body leaves", true, 2, {mainBlock}},
			{"body goes on", false, 0, {}},
		};
		for (const DoWhileWarningCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			FlowNodeUnit unit;
			RuntimeCommand& node = unit.Condition({&unit.Marker(1, true), &unit.Marker(2)}, row.constant ? core::Variable::FromValue(true) : core::Variable(),
				false, u"DoWhileLoop");
			unit.unit.unitRecord.mAnalysis[&node].vOutputStates = {row.bodyState, 0};
			std::vector<std::string> messages;
			unit.unit.unitRecord.messages.SetCallback(&messages, [](void* user, const CompilerMessage& message)
				{ static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(message.GetNumber() - 1) + " " + sys::toUtf8(message.GetText())); });
			const impl::BaseCommandState state;
			CompilationErrorContext context(node, unit.unit.unitRecord, state);
			node.GetEntry()->CheckCustomCompileErrors(context);
			ASSERT_EQ(messages.size(), row.messages.size()) << ::testing::PrintToString(messages);
			for (std::size_t index = 0; index < messages.size(); ++index)
				EXPECT_NE(messages[index].find(row.messages[index].substr(2)), std::string::npos) << messages[index];
		}
	}

	TEST(LoopNodeProgramTest, ForLoopRunsItsBodyOncePerIndexOfTheRange)
	{
		struct ForCase
		{
			std::int32_t first, last;
			bool reverse;
			bool breaks;
			// The body marks each Index, then "Finished" marks 9.
			std::uint32_t trace;
		};
		const ForCase cases[] = {
			{1, 3, false, false, 1239},
			{3, 1, true, false, 3219},
			{3, 1, false, false, 9},
			{1, 3, true, false, 9},
			{5, 5, false, false, 59},
			{1, 3, false, true, 19},
		};
		const core::TypeId intType(core::VariableType::Int);
		for (const ForCase& row : cases)
		{
			SCOPED_TRACE(std::to_string(row.first) + (row.reverse ? " down to " : " to ") + std::to_string(row.last) + (row.breaks ? ", Break" : ""));
			FlowNodeUnit unit;
			ForLoopData data{};
			data.m_reverse = row.reverse;
			const core::Variable first = core::Variable::FromValue(row.first), last = core::Variable::FromValue(row.last);
			const RuntimeDeclaration declaration({queryAttribute(intType), queryAttribute(intType)}, {queryReturn(intType)}, 2, 2);
			// Appends the Index it reads (attribute 0) like a marker.
			CallbackEntry marksIndex([](CompilationContext& context)
				{
					BytecodeGenerator& generator = context.Generator();
					generator.WriteLoadWord(JitTestObject::Self(0));
					generator.WritePushIntConst(10);
					generator.WriteMulInt();
					context.AccessAttribute(0);
					generator.WriteAddInt();
					generator.WriteStoreWord(JitTestObject::Self(0));
					context.CallOutputSlot(0);
				});
			const RuntimeDeclaration readsIndex({queryAttribute(intType)}, {}, 1, 1);
			RuntimeCommand& body = unit.unit.Add({}, {.entry = &marksIndex, .declaration = &readsIndex, .vAttributeValues = {{}},
				.vFullAttributeValues = {{}}, .vOutputTargets = {{}}});
			RuntimeCommand* stop = nullptr;
			if (row.breaks)
			{
				unit.declarations.emplace_back(std::vector<RuntimeAttributeDeclaration>{}, std::vector<RuntimeReturnDeclaration>{}, 1, 0);
				stop = &unit.unit.Add({}, {.entry = &flowEntry(u"Break"), .declaration = &unit.declarations.back()});
			}
			RuntimeCommand& finished = unit.Marker(9);
			RuntimeCommand& loop = unit.unit.Add({}, {.entry = &flowEntry(u"ForLoop"), .data = &data, .declaration = &declaration,
				.vAttributeValues = {first.ToView(), last.ToView()}, .vFullAttributeValues = {first.ToView(), last.ToView()},
				.vReturnTargets = {{}, {}}, .vOutputTargets = {{&body, 0}, {&finished, 0}}});
			body.SetLinks({.id = body.GetID(), .entry = &marksIndex, .declaration = &readsIndex, .fullDeclaration = &readsIndex,
				.vAttributeValues = {{}}, .vFullAttributeValues = {{}}, .vReturnTargets = {{&loop, 0}}, .vOutputTargets = {{stop, 0}}});
			unit.scope.vOutputs.Resize(2);
			unit.unit.Record(loop).pScopeData = &unit.scope;
			unit.first = &loop;
			EXPECT_EQ(unit.Run({0}), (std::vector<std::uint32_t>{row.trace})) << ::testing::PrintToString(unit.code);
		}
	}

	TEST(LoopNodeProgramTest, ForLoopWarnsOfAMissingOrNeverRunBody)
	{
		struct ForWarningCase
		{
			std::int32_t first, last;
			bool body;
			std::uint16_t bodyState;
			std::string message;
		};
		// The harness names every command "Node".
		const ForWarningCase cases[] = {
			{3, 1, true, 0, "1 Nodes body is never executed."},
			{1, 3, false, 0, "1 Node has no body."},
			{1, 3, true, 2, "3 Unreachable code after 'Node'-block at slot '1'"},
			{1, 3, true, 0, ""},
		};
		const core::TypeId intType(core::VariableType::Int);
		for (const ForWarningCase& row : cases)
		for (const char16_t* node : {u"ForLoop", u"ParallelForLoop"})
		{
			SCOPED_TRACE(row.message + (node[0] == u'P' ? " (ParallelForLoop)" : " (ForLoop)"));
			FlowNodeUnit unit;
			RuntimeCommand& body = unit.Marker(1);
			RuntimeCommand& finished = unit.Marker(2);
			ForLoopData data{};
			const core::Variable first = core::Variable::FromValue(row.first), last = core::Variable::FromValue(row.last);
			const RuntimeDeclaration declaration({queryAttribute(intType), queryAttribute(intType)}, {queryReturn(intType)}, 2, 2);
			RuntimeCommand& loop = unit.unit.Add({}, {.entry = &flowEntry(node), .data = &data, .declaration = &declaration,
				.vAttributeValues = {first.ToView(), last.ToView()}, .vFullAttributeValues = {first.ToView(), last.ToView()},
				.vReturnTargets = {{}, {}}, .vOutputTargets = {row.body ? RuntimeInputTarget{&body, 0} : RuntimeInputTarget{}, {&finished, 0}}});
			unit.unit.unitRecord.mAnalysis[&loop].vOutputStates = {row.bodyState, 0};
			std::vector<std::string> messages;
			unit.unit.unitRecord.messages.SetCallback(&messages, [](void* user, const CompilerMessage& message)
				{ static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(message.GetNumber() - 1) + " " + sys::toUtf8(message.GetText())); });
			const impl::BaseCommandState state;
			CompilationErrorContext context(loop, unit.unit.unitRecord, state);
			loop.GetEntry()->CheckCustomCompileErrors(context);
			if (row.message.empty())
			{
				EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
				continue;
			}
			ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
			EXPECT_EQ(messages[0].substr(0, 2), row.message.substr(0, 2)) << messages[0];
			EXPECT_NE(messages[0].find(row.message.substr(2)), std::string::npos) << messages[0];
		}
	}
}
