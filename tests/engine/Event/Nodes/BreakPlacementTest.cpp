// The Break node's placement check: a Break that some path reaches outside
// every loop body is refused while the graph is checked, before its compile
// could look for a loop that is not there.

#include "tests/engine/Event/Nodes/FlowNodeTestSupport.h"

#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		// A graph of flow nodes in one contiguous list, as a unit keeps its commands.
		struct BreakPlacementGraph
		{
			BreakPlacementGraph() { commands.reserve(16); }

			// A node of the library (null name: a plain node without entry) with its outputs.
			RuntimeCommand& Add(const char16_t* name, std::uint8_t numOutputs)
			{
				RuntimeCommand& command = commands.emplace_back(RuntimeCommand::Flags{}, u"Node", static_cast<std::uint32_t>(commands.size() + 1));
				const RuntimeDeclaration& declaration = declarations.emplace_back(std::vector<RuntimeAttributeDeclaration>{},
					std::vector<RuntimeReturnDeclaration>{}, 1, numOutputs);
				command.SetLinks({.id = static_cast<std::uint32_t>(commands.size()), .entry = name ? &flowEntry(name) : nullptr,
					.declaration = &declaration, .fullDeclaration = &declaration, .vOutputTargets = std::vector<RuntimeInputTarget>(numOutputs)});
				return command;
			}

			static void Connect(RuntimeCommand& from, std::vector<RuntimeCommand*> outputs)
			{
				std::vector<RuntimeInputTarget> targets;
				for (RuntimeCommand* output : outputs)
					targets.push_back(output ? RuntimeInputTarget{output, 0} : RuntimeInputTarget{});
				from.SetLinks({.id = from.GetID(), .entry = from.GetEntry(), .declaration = &from.GetDeclaration(false),
					.fullDeclaration = &from.GetDeclaration(true), .vOutputTargets = std::move(targets)});
			}

			// The texts of the messages the Break's check gives.
			std::vector<std::string> Check(const RuntimeCommand& stop)
			{
				CompilerMessageSink messages(CompilerMessageContext::ForUnit(world.instance, false));
				std::vector<std::string> texts;
				messages.SetCallback(&texts, [](void* user, const CompilerMessage& message)
					{
						EXPECT_TRUE(message.IsError());
						EXPECT_EQ(message.GetNumber(), static_cast<std::uint8_t>(CompileError::InvalidPlacement) + 1);
						static_cast<std::vector<std::string>*>(user)->push_back(sys::toUtf8(message.GetText()));
					});
				ValidityContext context(messages, world.instance, nullptr, nullptr, stop, false, false,
					{commands.data(), static_cast<std::uint32_t>(commands.size())});
				stop.CheckIsValid(context);
				EXPECT_EQ(context.HasFailed(), !texts.empty());
				return texts;
			}

			QueryClass world;
			std::deque<RuntimeDeclaration> declarations;
			std::vector<RuntimeCommand> commands;
		};
	}

	TEST(BreakPlacementTest, ABreakOutsideEveryLoopBodyIsRefused)
	{
		struct BreakPlacementCase
		{
			const char* name;
			// Builds start → ... → Break; returns the Break.
			RuntimeCommand& (*build)(BreakPlacementGraph&);
			bool refused;
		};
		const BreakPlacementCase cases[] = {
			{"directly after the start",
				[](BreakPlacementGraph& graph) -> RuntimeCommand&
				{
					RuntimeCommand& start = graph.Add(nullptr, 1);
					RuntimeCommand& stop = graph.Add(u"Break", 0);
					graph.Connect(start, {&stop});
					return stop;
				},
				true},
			{"in a WhileLoop's body",
				[](BreakPlacementGraph& graph) -> RuntimeCommand&
				{
					RuntimeCommand& start = graph.Add(nullptr, 1);
					RuntimeCommand& loop = graph.Add(u"WhileLoop", 2);
					RuntimeCommand& stop = graph.Add(u"Break", 0);
					graph.Connect(start, {&loop});
					graph.Connect(loop, {&stop, nullptr});
					return stop;
				},
				false},
			{"in a Condition inside a ForLoop's body, behind a plain node",
				[](BreakPlacementGraph& graph) -> RuntimeCommand&
				{
					RuntimeCommand& start = graph.Add(nullptr, 1);
					RuntimeCommand& loop = graph.Add(u"ForLoop", 2);
					RuntimeCommand& plain = graph.Add(nullptr, 1);
					RuntimeCommand& branch = graph.Add(u"Condition", 2);
					RuntimeCommand& stop = graph.Add(u"Break", 0);
					graph.Connect(start, {&loop});
					graph.Connect(loop, {&plain, nullptr});
					graph.Connect(plain, {&branch});
					graph.Connect(branch, {&stop, nullptr});
					return stop;
				},
				false},
			{"after a loop's Finished",
				[](BreakPlacementGraph& graph) -> RuntimeCommand&
				{
					RuntimeCommand& start = graph.Add(nullptr, 1);
					RuntimeCommand& loop = graph.Add(u"DoWhileLoop", 2);
					RuntimeCommand& body = graph.Add(nullptr, 1);
					RuntimeCommand& stop = graph.Add(u"Break", 0);
					graph.Connect(start, {&loop});
					graph.Connect(loop, {&body, &stop});
					return stop;
				},
				true},
			{"in a Condition's branch outside any loop",
				[](BreakPlacementGraph& graph) -> RuntimeCommand&
				{
					RuntimeCommand& start = graph.Add(nullptr, 1);
					RuntimeCommand& branch = graph.Add(u"Condition", 2);
					RuntimeCommand& stop = graph.Add(u"Break", 0);
					graph.Connect(start, {&branch});
					graph.Connect(branch, {nullptr, &stop});
					return stop;
				},
				true},
			{"reached from a loop's body and from outside it",
				[](BreakPlacementGraph& graph) -> RuntimeCommand&
				{
					RuntimeCommand& start = graph.Add(nullptr, 1);
					RuntimeCommand& sequence = graph.Add(u"Sequence", 2);
					RuntimeCommand& loop = graph.Add(u"WhileLoop", 2);
					RuntimeCommand& stop = graph.Add(u"Break", 0);
					graph.Connect(start, {&sequence});
					graph.Connect(sequence, {&loop, &stop});
					graph.Connect(loop, {&stop, nullptr});
					return stop;
				},
				true},
			{"unconnected",
				[](BreakPlacementGraph& graph) -> RuntimeCommand&
				{
					graph.Add(nullptr, 1);
					return graph.Add(u"Break", 0);
				},
				true},
		};
		for (const BreakPlacementCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			BreakPlacementGraph graph;
			const RuntimeCommand& stop = row.build(graph);
			const std::vector<std::string> texts = graph.Check(stop);
			if (!row.refused)
			{
				EXPECT_TRUE(texts.empty()) << ::testing::PrintToString(texts);
				continue;
			}
			ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
			EXPECT_NE(texts[0].find("Command is not valid in this unit: Break is not inside a loop."), std::string::npos) << texts[0];
		}
	}

	TEST(BreakPlacementTest, AForLoopsBreakInputNeedsALoopAroundItsSource)
	{
		// start → Sequence: First → ForLoop whose body ends at a plain node; Then → a plain node. The plain node
		// connected to the loop's "Break" input is accepted from the body, refused from "Then".
		for (const bool fromBody : {true, false})
		{
			SCOPED_TRACE(fromBody ? "from the body" : "from outside");
			BreakPlacementGraph graph;
			RuntimeCommand& start = graph.Add(nullptr, 1);
			RuntimeCommand& sequence = graph.Add(u"Sequence", 2);
			RuntimeCommand& loop = graph.Add(u"ForLoop", 2);
			RuntimeCommand& body = graph.Add(nullptr, 1);
			RuntimeCommand& after = graph.Add(nullptr, 1);
			graph.Connect(start, {&sequence});
			graph.Connect(sequence, {&loop, &after});
			graph.Connect(loop, {&body, nullptr});
			RuntimeCommand& source = fromBody ? body : after;
			source.SetLinks({.id = source.GetID(), .declaration = &source.GetDeclaration(false), .fullDeclaration = &source.GetDeclaration(true),
				.vOutputTargets = {{&loop, 1}}});
			const std::vector<std::string> texts = graph.Check(loop);
			if (fromBody)
			{
				EXPECT_TRUE(texts.empty()) << ::testing::PrintToString(texts);
				continue;
			}
			ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
			EXPECT_NE(texts[0].find("Command is not valid in this unit: Break is not inside a loop."), std::string::npos) << texts[0];
		}
	}
}
