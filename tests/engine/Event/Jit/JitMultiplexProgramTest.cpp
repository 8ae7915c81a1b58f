// Programs with parallel branches: branches take turns at their yield
// points within a tick, each with the tick's whole delta time; a group that
// had its cycle waits as a whole (or as a branch of the group around it);
// leaving early, interrupting and script errors clean every branch up.

#include "tests/engine/Event/Jit/JitYieldSupport.h"
#include "tests/engine/Event/Runtime/RuntimeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;
		using test::WaitingObject;
		using test::WaitMark;
		using test::waitMarks;
		using BranchWriter = std::function<void(BytecodeGenerator&)>;
		using Marks = std::vector<WaitMark>;

		constexpr std::int32_t OuterGroup = 72;
		constexpr std::int32_t InnerGroup = 144;

		// Writes a group of branches whose state lies in the local at `group`;
		// each branch ends the group's turn with EndMultiplex. `atExit` is
		// written behind the exit's resume point (a NoOp), which is returned.
		const BaseInstruction& writeGroup(BytecodeGenerator& writer, std::int32_t group, const std::vector<BranchWriter>& branches,
										  const BranchWriter& atExit)
		{
			writer.WriteInitMultiplex(test::waitLocal(group));
			sys::Pointer<Label> exit = writer.AddFutureLabel(true);
			BytecodeGenerator::LabelList& table = writer.WriteBeginMultiplex(test::waitLocal(group), *exit);
			std::vector<sys::Pointer<Label>> labels;
			for (std::size_t index = 0; index < branches.size(); ++index)
			{
				labels.push_back(writer.AddFutureLabel(false));
				table.PushBack(labels.back().Get());
			}
			for (std::size_t index = 0; index < branches.size(); ++index)
			{
				writer.PlaceLabel(std::move(labels[index]));
				branches[index](writer);
				writer.WriteEndMultiplex();
			}
			writer.PlaceLabel(std::move(exit));
			writer.WriteNoOp();
			const BaseInstruction& exitPoint = test::lastWritten(writer);
			atExit(writer);
			writer.WriteDestroyMultiplex(test::waitLocal(group));
			return exitPoint;
		}

		// An entry in slot 0 around one group; the exit records 99.
		struct GroupProgram
		{
			JitProgram program;
			IntermediateEntryFrame* frame = nullptr;
			const BaseInstruction* exitPoint = nullptr;

			GroupProgram(const std::vector<BranchWriter>& branches, std::int32_t locals = OuterGroup,
						 const std::function<void(JitProgram&, BytecodeGenerator&)>& beforeCompile = {})
			{
				BytecodeGenerator writer;
				writer.WriteBeginYieldFrame(0, 8);
				writer.WriteAddSpace(static_cast<std::uint32_t>(locals));
				exitPoint = &writeGroup(writer, OuterGroup, branches, [](BytecodeGenerator& w) { test::writeMark(w, 99); });
				writer.WritePop(static_cast<std::uint32_t>(locals));
				writer.WriteReturn();
				if (beforeCompile)
					beforeCompile(program, writer);
				frame = &program.Add(u"Branches", writer);
				frame->MarkUsedInYieldingContext();
			}

			bool Start(WaitingObject& object, float dt)
			{
				program.Compile();
				waitMarks().clear();
				return g_interpreter.Start(program.Entry(*frame), dt, &object);
			}
		};

		BranchWriter marked(std::vector<BranchWriter> steps)
		{
			return [steps](BytecodeGenerator& w)
			{
				for (const BranchWriter& step : steps)
					step(w);
			};
		}

		BranchWriter mark(std::int32_t marker)
		{
			return [marker](BytecodeGenerator& w) { test::writeMark(w, marker); };
		}

		BranchWriter useUp(float time)
		{
			return [time](BytecodeGenerator& w) { test::writeUseUp(w, time); };
		}

		BranchWriter wait()
		{
			return [](BytecodeGenerator& w) { test::writeYieldHere(w); };
		}
	}

	TEST(JitMultiplexProgram, BranchesTakeTurnsWithTheWholeTickAndKeepTheirStackBytes)
	{
		GroupProgram group({
			marked({mark(0), useUp(0.25f), wait(), mark(10)}),
			// 55 stays on the branch's stack while it waits; the others use the same bytes meanwhile.
			marked({[](BytecodeGenerator& w) { w.WritePushIntConst(55); }, mark(1), useUp(0.5f), wait(),
					[](BytecodeGenerator& w) { test::appendWaitNative(w, &test::recordWaitMark); }, wait(), mark(21), useUp(0.5f)}),
			marked({mark(2), useUp(0.125f), wait(), mark(12)}),
		});
		WaitingObject object;
		const std::uint32_t pooled = InterpreterTestAccess::YieldStackPoolSize();
		EXPECT_TRUE(group.Start(object, 1.0f));
		EXPECT_EQ(waitMarks(), (Marks{{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}));

		waitMarks().clear();
		object.frames.Run(2.0f);
		EXPECT_EQ(waitMarks(), (Marks{{10, 2.0f}, {55, 2.0f}, {12, 2.0f}}));
		EXPECT_TRUE(object.frames.IsActive(0));

		waitMarks().clear();
		object.frames.Run(3.0f);
		EXPECT_EQ(waitMarks(), (Marks{{21, 3.0f}, {99, 2.5f}}));
		EXPECT_FALSE(object.frames.IsActive(0));
		EXPECT_EQ(InterpreterTestAccess::YieldStackPoolSize(), pooled == 0 ? 1u : pooled);
	}

	TEST(JitMultiplexProgram, GroupWhoseBranchesAllEndGoesOnWithTheSmallestTimeLeft)
	{
		GroupProgram group({marked({mark(0), useUp(0.25f)}), marked({mark(1), useUp(0.75f)}), marked({mark(2), useUp(0.5f)})});
		WaitingObject object;
		EXPECT_FALSE(group.Start(object, 1.0f));
		EXPECT_EQ(waitMarks(), (Marks{{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {99, 0.25f}}));
		EXPECT_FALSE(object.frames.IsActive(0));
	}

	TEST(JitMultiplexProgram, InnerGroupWaitsAsOneBranchOfTheOuterGroup)
	{
		const BranchWriter inner = [](BytecodeGenerator& w)
		{
			writeGroup(w, InnerGroup, {marked({mark(100), wait(), mark(110)}), marked({mark(101), wait(), mark(111)})}, mark(150));
		};
		GroupProgram group({marked({inner, mark(160)}), marked({mark(1), wait(), mark(11)})}, InnerGroup);
		WaitingObject object;
		EXPECT_TRUE(group.Start(object, 1.0f));
		EXPECT_EQ(waitMarks(), (Marks{{100, 1.0f}, {101, 1.0f}, {1, 1.0f}}));
		waitMarks().clear();
		object.frames.Run(0.5f);
		EXPECT_EQ(waitMarks(), (Marks{{110, 0.5f}, {111, 0.5f}, {150, 0.5f}, {160, 0.5f}, {11, 0.5f}, {99, 0.5f}}));
		EXPECT_FALSE(object.frames.IsActive(0));
	}

	namespace
	{
		// Branches that wait once at resume points with marking interrupt
		// routines (200 + branch); the first may leave the group early after
		// its wait (its exit's routine records 210); the exit's records 299.
		struct InterruptibleGroup
		{
			std::vector<std::pair<const BaseInstruction*, std::int32_t>> routines;
			std::unique_ptr<GroupProgram> group;

			explicit InterruptibleGroup(bool exitEarly)
			{
				auto waitMarked = [this](std::int32_t marker)
				{
					return [this, marker](BytecodeGenerator& w)
					{
						test::writeYieldHere(w);
						w.WriteNoOp();
						routines.emplace_back(&test::lastWritten(w), marker);
					};
				};
				BranchWriter first = marked({mark(0), waitMarked(200), mark(10)});
				if (exitEarly)
					first = marked({mark(0), waitMarked(200), mark(10),
									[this](BytecodeGenerator& w)
									{
										w.WriteExitMultiplex();
										routines.emplace_back(&test::lastWritten(w), 210);
									}});
				group = std::make_unique<GroupProgram>(
					std::vector<BranchWriter>{first, marked({mark(1), waitMarked(201), mark(11)}), marked({mark(2), waitMarked(202), mark(12)})},
					OuterGroup,
					[this](JitProgram& program, BytecodeGenerator&)
					{
						for (const auto& [point, marker] : routines)
							program.SetInterruptRoutine(*point, test::addMarkingInterruptRoutine(program, u"Routine", marker));
					});
				group->program.SetInterruptRoutine(*group->exitPoint, test::addMarkingInterruptRoutine(group->program, u"ExitRoutine", 299));
			}
		};
	}

	TEST(JitMultiplexProgram, InterruptingAWaitingGroupRunsEveryBranchsRoutineThenTheExits)
	{
		InterruptibleGroup interruptible(false);
		WaitingObject object;
		EXPECT_TRUE(interruptible.group->Start(object, 1.0f));
		waitMarks().clear();
		object.frames.Interrupt(0);
		EXPECT_EQ(waitMarks(), (Marks{{200, 0.0f}, {201, 0.0f}, {202, 0.0f}, {299, 0.0f}}));
		EXPECT_FALSE(object.frames.IsActive(0));
	}

	TEST(JitMultiplexProgram, LeavingTheGroupEarlyCleansUpTheOtherBranchesAndEndsTheEntry)
	{
		InterruptibleGroup interruptible(true);
		WaitingObject object;
		const std::uint32_t pooled = InterpreterTestAccess::YieldStackPoolSize();
		EXPECT_TRUE(interruptible.group->Start(object, 1.0f));
		waitMarks().clear();
		object.frames.Run(0.5f);
		// The leaving branch's own routine, then the others', then the exit's; the exit's code never runs.
		EXPECT_EQ(waitMarks(), (Marks{{10, 0.5f}, {210, 0.5f}, {201, 0.5f}, {202, 0.5f}, {299, 0.5f}}));
		EXPECT_FALSE(object.frames.IsActive(0));
		EXPECT_EQ(InterpreterTestAccess::YieldStackPoolSize(), pooled == 0 ? 1u : pooled);
	}

	TEST(JitMultiplexProgram, ScriptErrorInABranchEndsTheRunAndFreesTheGroup)
	{
		// The failing check's cleanup destroys the group while the error is pending.
		JitProgram* program = nullptr;
		const BaseInstruction* failing = nullptr;
		GroupProgram group({marked({mark(0), wait(),
									[&failing](BytecodeGenerator& w)
									{
										w.WritePushDwordConst(0);
										w.WriteCheckNullRef(1);
										failing = &test::lastWritten(w);
										w.WritePop(8);
									}}),
							marked({mark(1), wait(), mark(11)}), marked({mark(2), wait(), wait(), mark(12)})},
						   OuterGroup,
						   [&](JitProgram& owner, BytecodeGenerator&)
						   {
							   program = &owner;
							   BytecodeGenerator cleanup;
							   cleanup.WriteDestroyMultiplex(test::waitLocal(OuterGroup));
							   test::writeMark(cleanup, 300);
							   cleanup.WriteStackUnwind(nullptr, false, false);
							   owner.SetHandler(*failing, owner.Add(u"GroupCleanup", cleanup, 2));
						   });
		WaitingObject object;
		const std::uint32_t pooled = InterpreterTestAccess::YieldStackPoolSize();
		EXPECT_TRUE(group.Start(object, 1.0f));
		waitMarks().clear();
		vl::test::LogCapture log;
		object.frames.Run(0.5f);
		EXPECT_EQ(waitMarks(), (Marks{{300, 0.5f}}));
		ASSERT_EQ(log.Messages().size(), 1u);
		EXPECT_NE(log.Messages()[0].find("Exception while resuming entry"), std::string::npos) << log.Messages()[0];
		EXPECT_NE(log.Messages()[0].find("Argument 1 was null."), std::string::npos) << log.Messages()[0];
		EXPECT_FALSE(object.frames.IsActive(0));
		EXPECT_EQ(InterpreterTestAccess::YieldStackPoolSize(), pooled == 0 ? 1u : pooled);
	}
}

namespace vl::event
{
	TEST(JitMultiplexProgram, DynamicGroupStartsItsCountOfBranchesBehindTheInstruction)
	{
		struct DynamicCase
		{
			std::int32_t count;
			bool waits;
			std::vector<WaitMark> firstTick;
			std::vector<WaitMark> secondTick;
		};
		const std::vector<DynamicCase> cases = {
			{0, false, {{99, 1.0f}}, {}},
			// Only the count's low byte counts.
			{256, false, {{99, 1.0f}}, {}},
			{2, true, {{5, 1.0f}, {5, 1.0f}}, {{6, 0.5f}, {6, 0.5f}, {99, 0.5f}}},
		};
		for (const DynamicCase& entry : cases)
		{
			SCOPED_TRACE(entry.count);
			BytecodeGenerator writer;
			writer.WriteBeginYieldFrame(0, 8);
			writer.WriteAddSpace(OuterGroup);
			writer.WriteInitMultiplex(test::waitLocal(OuterGroup));
			sys::Pointer<Label> exit = writer.AddFutureLabel(true);
			writer.WritePushIntConst(entry.count);
			writer.WriteBeginMultiplexDynamic(test::waitLocal(OuterGroup), *exit);
			test::writeMark(writer, 5);
			test::writeYieldHere(writer);
			test::writeMark(writer, 6);
			writer.WriteEndMultiplex();
			writer.PlaceLabel(std::move(exit));
			test::writeMark(writer, 99);
			writer.WriteDestroyMultiplex(test::waitLocal(OuterGroup));
			writer.WritePop(OuterGroup);
			writer.WriteReturn();
			JitProgram program;
			IntermediateEntryFrame& frame = program.Add(u"Dynamic", writer);
			frame.MarkUsedInYieldingContext();
			program.Compile();

			WaitingObject object;
			waitMarks().clear();
			EXPECT_EQ(g_interpreter.Start(program.Entry(frame), 1.0f, &object), entry.waits);
			EXPECT_EQ(waitMarks(), entry.firstTick);
			waitMarks().clear();
			object.frames.Run(0.5f);
			EXPECT_EQ(waitMarks(), entry.secondTick);
			EXPECT_FALSE(object.frames.IsActive(0));
		}
	}
}
