// ParallelForLoop compiled and run as generated code on a waiting entry:
// one branch per index, each taking its own Index, branches that wait while
// the others go on, "Finished" once all have ended, and the branch count of
// empty and very large ranges. ForLoop and ParallelForLoop with run-time
// bounds and a connection into their "Break" input.

#include "tests/engine/Event/Nodes/FlowNodeTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		// The bounds of a run-time range lie in the object's bytes 8 and 12.
		constexpr std::uint32_t ParallelFirstByte = 8;
		constexpr std::uint32_t ParallelLastByte = 12;

		struct CountedLoopShape
		{
			const char16_t* node = u"ParallelForLoop";
			std::int32_t first = 0, last = 0;
			bool reverse = false;
			// The bounds come from the object's bytes 8 and 12.
			bool runtime = false;
			// The branch of Index 1 waits one resume, then every body marks 5.
			bool waits = false;
			// The body goes on into the loop's "Break" input; `flag` gives the loop a break flag.
			bool breaks = false;
			bool flag = false;
		};

		struct ParallelLoopUnit
		{
			// `body` reads the loop's Index (attribute 0) and goes on at output 0.
			ParallelLoopUnit(std::int32_t first, std::int32_t last, bool reverse, bool runtime, CallbackEntry::Callback body, bool waits)
				: ParallelLoopUnit({.first = first, .last = last, .reverse = reverse, .runtime = runtime, .waits = waits}, std::move(body))
			{
			}

			ParallelLoopUnit(const CountedLoopShape& shape, CallbackEntry::Callback body)
				: firstValue(core::Variable::FromValue(shape.first)), lastValue(core::Variable::FromValue(shape.last)), marksBody(std::move(body))
			{
				data.m_reverse = shape.reverse;
				const bool parallel = std::u16string_view(shape.node) == u"ParallelForLoop";
				RuntimeCommand& bodyNode = Reader(marksBody);
				RuntimeCommand* waiter = nullptr;
				if (shape.waits)
				{
					waiter = &Reader(waitsAtIndexOne);
					Chain(bodyNode, waiter);
					RuntimeCommand& after = flow.Marker(5);
					Chain(*waiter, &after);
				}
				RuntimeCommand& finished = flow.Marker(9);
				std::vector<RuntimeReturnTarget> sources{{}, {}};
				std::vector<core::ConstVariableView> values{firstValue.ToView(), lastValue.ToView()};
				RuntimeCommand* firstSource = nullptr;
				RuntimeCommand* lastSource = nullptr;
				if (shape.runtime)
				{
					firstSource = &IntSource(ParallelFirstByte);
					lastSource = &IntSource(ParallelLastByte);
					sources = {{firstSource, 0}, {lastSource, 0}};
					values = {{}, {}};
				}
				loop = &flow.unit.Add({}, {.entry = &flowEntry(shape.node), .data = &data, .declaration = &declaration,
					.vAttributeValues = values, .vFullAttributeValues = values, .vReturnTargets = sources,
					.vOutputTargets = {{&bodyNode, 0}, {&finished, 0}}});
				Point(bodyNode, *loop, shape.breaks ? RuntimeInputTarget{loop, 1} : bodyNode.GetOutputTargets()[0]);
				if (waiter)
					Point(*waiter, *loop, waiter->GetOutputTargets()[0]);
				if (shape.runtime)
				{
					Chain(*firstSource, lastSource);
					Chain(*lastSource, loop);
				}
				if (shape.flag)
					flow.unit.state.GetConditionFlags()[loop] = flow.unit.state.AllocateLocal(LocalVariableType(core::TypeId(core::VariableType::Bool)), true);
				flow.unit.Record(*loop).returnUsage.SetState(0, SlotStateList::USED);
				flow.scope.vOutputs.Resize(2);
				flow.scope.multiplex = parallel ? 1 : 0;
				flow.scope.vOutputs[0].multiplex = parallel ? 1 : 0;
				flow.scope.vOutputs[0].parallel = parallel ? 1 : 0;
				flow.unit.Record(*loop).pScopeData = &flow.scope;
				flow.first = firstSource ? firstSource : loop;
			}

			// A command reading the loop's Index through attribute 0.
			RuntimeCommand& Reader(CallbackEntry& entry)
			{
				return flow.unit.Add({}, {.entry = &entry, .declaration = &readsIndex, .vAttributeValues = {{}}, .vFullAttributeValues = {{}},
					.vOutputTargets = {{}}});
			}

			void Point(RuntimeCommand& reader, RuntimeCommand& source, RuntimeInputTarget output)
			{
				reader.SetLinks({.id = reader.GetID(), .entry = reader.GetEntry(), .declaration = &readsIndex, .fullDeclaration = &readsIndex,
					.vAttributeValues = {{}}, .vFullAttributeValues = {{}}, .vReturnTargets = {{&source, 0}}, .vOutputTargets = {output}});
			}

			// Sets the output only: readers get their Index source afterwards (Point).
			void Chain(RuntimeCommand& from, RuntimeCommand* to)
			{
				from.SetLinks({.id = from.GetID(), .entry = from.GetEntry(), .declaration = &from.GetDeclaration(false),
					.fullDeclaration = &from.GetDeclaration(true), .vOutputTargets = {{to, 0}}});
			}

			// A producer of the Int in the object's word at `byte`, read on the execution path.
			RuntimeCommand& IntSource(std::uint32_t byte)
			{
				const core::TypeId intType(core::VariableType::Int);
				const LocalVariableType type(intType);
				const LocalLocation local = flow.unit.state.AllocateLocal(type, true);
				CallbackEntry& reads = sourceEntries.emplace_back([local, byte](CompilationContext& context)
					{
						context.Generator().WriteLoadWord(JitTestObject::Self(byte));
						context.Generator().WriteStoreWord(TargetLocation(local));
						context.CallOutputSlot(0);
					});
				RuntimeCommand& producer = flow.unit.Add({}, {.entry = &reads, .declaration = &producesInt, .vOutputTargets = {{}}});
				flow.unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{type, local}, 0);
				return producer;
			}

			FlowNodeUnit flow;
			ForLoopData data{};
			core::Variable firstValue, lastValue;
			const RuntimeDeclaration declaration{{queryAttribute(core::TypeId(core::VariableType::Int)), queryAttribute(core::TypeId(core::VariableType::Int))},
				{queryReturn(core::TypeId(core::VariableType::Int))}, 2, 2};
			const RuntimeDeclaration readsIndex{{queryAttribute(core::TypeId(core::VariableType::Int))}, {}, 1, 1};
			const RuntimeDeclaration producesInt{{}, {queryReturn(core::TypeId(core::VariableType::Int))}, 1, 1};
			CallbackEntry marksBody;
			// The branch of Index 1 waits for one resume; the others go straight on.
			CallbackEntry waitsAtIndexOne{[](CompilationContext& context)
				{
					BytecodeGenerator& generator = context.Generator();
					context.AccessAttribute(0);
					generator.WritePushIntConst(1);
					generator.WriteEqualsWord();
					sys::Pointer<Label> skip = generator.BeginWriteJumpIfNot();
					writeYieldHere(generator);
					generator.PlaceLabel(std::move(skip));
					context.CallOutputSlot(0);
				}};
			std::deque<CallbackEntry> sourceEntries;
			RuntimeCommand* loop = nullptr;
		};

		// Appends Index + 1 like a marker digit.
		void marksIndexPlusOne(CompilationContext& context)
		{
			BytecodeGenerator& generator = context.Generator();
			generator.WriteLoadWord(JitTestObject::Self(0));
			generator.WritePushIntConst(10);
			generator.WriteMulInt();
			context.AccessAttribute(0);
			generator.WriteAddInt();
			generator.WritePushIntConst(1);
			generator.WriteAddInt();
			generator.WriteStoreWord(JitTestObject::Self(0));
			context.CallOutputSlot(0);
		}

		// Counts the branches in the object's first word.
		void countsBranch(CompilationContext& context)
		{
			BytecodeGenerator& generator = context.Generator();
			generator.WriteLoadWord(JitTestObject::Self(0));
			generator.WritePushIntConst(1);
			generator.WriteAddInt();
			generator.WriteStoreWord(JitTestObject::Self(0));
			context.CallOutputSlot(0);
		}

		void setParallelBounds(WaitingObject& object, std::int32_t first, std::int32_t last)
		{
			std::memcpy(object.header + ParallelFirstByte, &first, 4);
			std::memcpy(object.header + ParallelLastByte, &last, 4);
		}
	}

	TEST(ParallelLoopNodeTest, EachBranchTakesItsIndexAndFinishedWaitsForAll)
	{
		struct ParallelCase
		{
			std::int32_t first, last;
			bool reverse, runtime;
			// After the start and after each resume: each branch marks Index + 1,
			// then 5 (the branch of Index 1 waits one resume before it); "Finished" marks 9.
			std::vector<std::uint32_t> traces;
		};
		const ParallelCase cases[] = {
			{0, 2, false, false, {15235, 1523559}},
			{0, 2, false, true, {15235, 1523559}},
			{2, 0, true, false, {35215, 3521559}},
			{2, 0, true, true, {35215, 3521559}},
			{2, 0, false, false, {9}},
			{2, 0, false, true, {9}},
			{0, 2, true, true, {9}},
		};
		for (const ParallelCase& row : cases)
		{
			SCOPED_TRACE(std::to_string(row.first) + (row.reverse ? " down to " : " to ") + std::to_string(row.last) + (row.runtime ? ", run-time" : ""));
			ParallelLoopUnit unit(row.first, row.last, row.reverse, row.runtime, &marksIndexPlusOne, true);
			WaitingObject object;
			setParallelBounds(object, row.first, row.last);
			EXPECT_EQ(unit.flow.RunTicks(object, 0.5f, 4), row.traces) << ::testing::PrintToString(unit.flow.code);
			EXPECT_FALSE(object.frames.IsActive(0));
		}
	}

	TEST(ParallelLoopNodeTest, TheBranchCountIsNeverNegativeAndAtMostOneByte)
	{
		struct CountCase
		{
			std::int32_t first, last;
			bool reverse;
			// Branches counted, then "Finished" adds 9 as a digit.
			std::uint32_t trace;
		};
		const CountCase cases[] = {
			{0, 9, false, 109},
			{1, 0, false, 9},
			// 256 indices would be 0 in the count's low byte, 257 would be 1.
			{0, 255, false, 2559},
			{0, 256, false, 2559},
			{0, 999, false, 2559},
			{INT_MIN, INT_MAX, false, 2559},
			{INT_MAX, INT_MIN, true, 2559},
			{INT_MIN, INT_MAX, true, 9},
		};
		for (const CountCase& row : cases)
		{
			SCOPED_TRACE(std::to_string(row.first) + (row.reverse ? " down to " : " to ") + std::to_string(row.last));
			for (const bool runtime : {false, true})
			{
				SCOPED_TRACE(runtime ? "run-time bounds" : "constant bounds");
				ParallelLoopUnit unit(row.first, row.last, row.reverse, runtime, &countsBranch, false);
				WaitingObject object;
				setParallelBounds(object, row.first, row.last);
				EXPECT_EQ(unit.flow.RunTicks(object, 0.5f, 0), std::vector<std::uint32_t>{row.trace});
			}
		}
	}

	TEST(ParallelLoopNodeTest, RunTimeBoundsAndTheBreakInputOfBothCountedLoops)
	{
		struct CountedCase
		{
			const char* name;
			CountedLoopShape shape;
			// Each body run marks Index + 1, then "Finished" marks 9.
			std::uint32_t trace;
		};
		const CountedCase cases[] = {
			{"ForLoop, run-time 1 to 3", {.node = u"ForLoop", .first = 1, .last = 3, .runtime = true}, 2349},
			{"ForLoop, run-time 3 to 1: empty", {.node = u"ForLoop", .first = 3, .last = 1, .runtime = true}, 9},
			{"ForLoop, run-time 3 down to 1", {.node = u"ForLoop", .first = 3, .last = 1, .reverse = true, .runtime = true}, 4329},
			{"ForLoop, run-time 1 down to 3: empty", {.node = u"ForLoop", .first = 1, .last = 3, .reverse = true, .runtime = true}, 9},
			{"ForLoop, Break input with a flag", {.node = u"ForLoop", .first = 1, .last = 3, .breaks = true, .flag = true}, 29},
			{"ForLoop, Break input without a flag", {.node = u"ForLoop", .first = 1, .last = 3, .breaks = true}, 29},
			{"ForLoop, Break input, run-time bounds", {.node = u"ForLoop", .first = 1, .last = 3, .runtime = true, .breaks = true, .flag = true}, 29},
			{"ParallelForLoop, Break input: later branches end at once", {.first = 0, .last = 2, .breaks = true, .flag = true}, 19},
		};
		for (const CountedCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			ParallelLoopUnit unit(row.shape, &marksIndexPlusOne);
			WaitingObject object;
			setParallelBounds(object, row.shape.first, row.shape.last);
			EXPECT_EQ(unit.flow.RunTicks(object, 0.5f, 0), std::vector<std::uint32_t>{row.trace}) << ::testing::PrintToString(unit.flow.code);
		}
	}
}
