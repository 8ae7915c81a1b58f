// ParallelForLoop compiled and run as generated code on a waiting entry:
// one branch per index, each taking its own Index, branches that wait while
// the others go on, "Finished" once all have ended, and the branch count of
// empty and very large ranges.

#include "tests/engine/Event/Nodes/FlowNodeTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		// The bounds of a run-time range lie in the object's bytes 8 and 12.
		constexpr std::uint32_t ParallelFirstByte = 8;
		constexpr std::uint32_t ParallelLastByte = 12;

		struct ParallelLoopUnit
		{
			// `body` reads the loop's Index (attribute 0) and goes on at output 0.
			ParallelLoopUnit(std::int32_t first, std::int32_t last, bool reverse, bool runtime, CallbackEntry::Callback body, bool waits)
				: firstValue(core::Variable::FromValue(first)), lastValue(core::Variable::FromValue(last)), marksBody(std::move(body))
			{
				data.m_reverse = reverse;
				const core::TypeId intType(core::VariableType::Int);
				RuntimeCommand& bodyNode = Reader(marksBody);
				RuntimeCommand* tail = &bodyNode;
				RuntimeCommand* waiter = nullptr;
				if (waits)
				{
					waiter = &Reader(waitsAtIndexOne);
					Chain(*tail, waiter);
					RuntimeCommand& after = flow.Marker(5);
					Chain(*waiter, &after);
				}
				RuntimeCommand& finished = flow.Marker(9);
				std::vector<RuntimeReturnTarget> sources{{}, {}};
				std::vector<core::ConstVariableView> values{firstValue.ToView(), lastValue.ToView()};
				RuntimeCommand* firstSource = nullptr;
				RuntimeCommand* lastSource = nullptr;
				if (runtime)
				{
					firstSource = &IntSource(ParallelFirstByte);
					lastSource = &IntSource(ParallelLastByte);
					sources = {{firstSource, 0}, {lastSource, 0}};
					values = {{}, {}};
				}
				loop = &flow.unit.Add({}, {.entry = &flowEntry(u"ParallelForLoop"), .data = &data, .declaration = &declaration,
					.vAttributeValues = values, .vFullAttributeValues = values, .vReturnTargets = sources,
					.vOutputTargets = {{&bodyNode, 0}, {&finished, 0}}});
				Point(bodyNode, *loop);
				if (waiter)
					Point(*waiter, *loop);
				if (runtime)
				{
					Chain(*firstSource, lastSource);
					Chain(*lastSource, loop);
				}
				flow.unit.Record(*loop).returnUsage.SetState(0, SlotStateList::USED);
				flow.scope.vOutputs.Resize(2);
				flow.scope.multiplex = 1;
				flow.scope.vOutputs[0].multiplex = 1;
				flow.scope.vOutputs[0].parallel = 1;
				flow.unit.Record(*loop).pScopeData = &flow.scope;
				flow.first = firstSource ? firstSource : loop;
			}

			// A command reading the loop's Index through attribute 0.
			RuntimeCommand& Reader(CallbackEntry& entry)
			{
				return flow.unit.Add({}, {.entry = &entry, .declaration = &readsIndex, .vAttributeValues = {{}}, .vFullAttributeValues = {{}},
					.vOutputTargets = {{}}});
			}

			void Point(RuntimeCommand& reader, RuntimeCommand& source)
			{
				reader.SetLinks({.id = reader.GetID(), .entry = reader.GetEntry(), .declaration = &readsIndex, .fullDeclaration = &readsIndex,
					.vAttributeValues = {{}}, .vFullAttributeValues = {{}}, .vReturnTargets = {{&source, 0}},
					.vOutputTargets = {reader.GetOutputTargets()[0]}});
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
}
