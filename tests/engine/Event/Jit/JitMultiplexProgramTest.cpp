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
		using WaitMarks = std::vector<WaitMark>;

		constexpr std::int32_t OuterGroupLocal = 72;
		constexpr std::int32_t InnerGroupLocal = 144;

		// Writes a group of branches whose state lies in the local at `group`;
		// each branch ends the group's turn with EndMultiplex. `atExit` is
		// written behind the exit's resume point (a NoOp), which is returned.
		const BaseInstruction& writeBranchGroup(BytecodeGenerator& writer, std::int32_t group, const std::vector<BranchWriter>& branches,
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

			GroupProgram(const std::vector<BranchWriter>& branches, std::int32_t locals = OuterGroupLocal,
						 const std::function<void(JitProgram&, BytecodeGenerator&)>& beforeCompile = {})
			{
				BytecodeGenerator writer;
				writer.WriteBeginYieldFrame(0, 8);
				writer.WriteAddSpace(static_cast<std::uint32_t>(locals));
				exitPoint = &writeBranchGroup(writer, OuterGroupLocal, branches, [](BytecodeGenerator& w) { test::writeMark(w, 99); });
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

		BranchWriter branchOf(std::vector<BranchWriter> steps)
		{
			return [steps](BytecodeGenerator& w)
			{
				for (const BranchWriter& step : steps)
					step(w);
			};
		}

		BranchWriter markStep(std::int32_t marker)
		{
			return [marker](BytecodeGenerator& w) { test::writeMark(w, marker); };
		}

		BranchWriter useUpStep(float time)
		{
			return [time](BytecodeGenerator& w) { test::writeUseUp(w, time); };
		}

		BranchWriter waitStep()
		{
			return [](BytecodeGenerator& w) { test::writeYieldHere(w); };
		}
	}

	TEST(JitMultiplexProgram, BranchesTakeTurnsWithTheWholeTickAndKeepTheirStackBytes)
	{
		GroupProgram group({
			branchOf({markStep(0), useUpStep(0.25f), waitStep(), markStep(10)}),
			// 55 stays on the branch's stack while it waits; the others use the same bytes meanwhile.
			branchOf({[](BytecodeGenerator& w) { w.WritePushIntConst(55); }, markStep(1), useUpStep(0.5f), waitStep(),
					[](BytecodeGenerator& w) { test::appendWaitNative(w, &test::recordWaitMark); }, waitStep(), markStep(21), useUpStep(0.5f)}),
			branchOf({markStep(2), useUpStep(0.125f), waitStep(), markStep(12)}),
		});
		WaitingObject object;
		const std::uint32_t pooled = InterpreterTestAccess::YieldStackPoolSize();
		EXPECT_TRUE(group.Start(object, 1.0f));
		EXPECT_EQ(waitMarks(), (WaitMarks{{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}));

		waitMarks().clear();
		object.frames.Run(2.0f);
		EXPECT_EQ(waitMarks(), (WaitMarks{{10, 2.0f}, {55, 2.0f}, {12, 2.0f}}));
		EXPECT_TRUE(object.frames.IsActive(0));

		waitMarks().clear();
		object.frames.Run(3.0f);
		EXPECT_EQ(waitMarks(), (WaitMarks{{21, 3.0f}, {99, 2.5f}}));
		EXPECT_FALSE(object.frames.IsActive(0));
		EXPECT_EQ(InterpreterTestAccess::YieldStackPoolSize(), pooled == 0 ? 1u : pooled);
	}

	TEST(JitMultiplexProgram, GroupWhoseBranchesAllEndGoesOnWithTheSmallestTimeLeft)
	{
		GroupProgram group({branchOf({markStep(0), useUpStep(0.25f)}), branchOf({markStep(1), useUpStep(0.75f)}), branchOf({markStep(2), useUpStep(0.5f)})});
		WaitingObject object;
		EXPECT_FALSE(group.Start(object, 1.0f));
		EXPECT_EQ(waitMarks(), (WaitMarks{{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {99, 0.25f}}));
		EXPECT_FALSE(object.frames.IsActive(0));
	}

	TEST(JitMultiplexProgram, InnerGroupWaitsAsOneBranchOfTheOuterGroup)
	{
		const BranchWriter inner = [](BytecodeGenerator& w)
		{
			writeBranchGroup(w, InnerGroupLocal, {branchOf({markStep(100), waitStep(), markStep(110)}), branchOf({markStep(101), waitStep(), markStep(111)})}, markStep(150));
		};
		GroupProgram group({branchOf({inner, markStep(160)}), branchOf({markStep(1), waitStep(), markStep(11)})}, InnerGroupLocal);
		WaitingObject object;
		EXPECT_TRUE(group.Start(object, 1.0f));
		EXPECT_EQ(waitMarks(), (WaitMarks{{100, 1.0f}, {101, 1.0f}, {1, 1.0f}}));
		waitMarks().clear();
		object.frames.Run(0.5f);
		EXPECT_EQ(waitMarks(), (WaitMarks{{110, 0.5f}, {111, 0.5f}, {150, 0.5f}, {160, 0.5f}, {11, 0.5f}, {99, 0.5f}}));
		EXPECT_FALSE(object.frames.IsActive(0));
	}

	namespace
	{
		// Branches that waitStep once at resume points with marking interrupt
		// routines (200 + branch); the first may leave the group early after
		// its waitStep (its exit's routine records 210); the exit's records 299.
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
				BranchWriter first = branchOf({markStep(0), waitMarked(200), markStep(10)});
				if (exitEarly)
					first = branchOf({markStep(0), waitMarked(200), markStep(10),
									[this](BytecodeGenerator& w)
									{
										w.WriteExitMultiplex();
										routines.emplace_back(&test::lastWritten(w), 210);
									}});
				group = std::make_unique<GroupProgram>(
					std::vector<BranchWriter>{first, branchOf({markStep(1), waitMarked(201), markStep(11)}), branchOf({markStep(2), waitMarked(202), markStep(12)})},
					OuterGroupLocal,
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
		EXPECT_EQ(waitMarks(), (WaitMarks{{200, 0.0f}, {201, 0.0f}, {202, 0.0f}, {299, 0.0f}}));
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
		EXPECT_EQ(waitMarks(), (WaitMarks{{10, 0.5f}, {210, 0.5f}, {201, 0.5f}, {202, 0.5f}, {299, 0.5f}}));
		EXPECT_FALSE(object.frames.IsActive(0));
		EXPECT_EQ(InterpreterTestAccess::YieldStackPoolSize(), pooled == 0 ? 1u : pooled);
	}

	TEST(JitMultiplexProgram, ScriptErrorInABranchEndsTheRunAndFreesTheGroup)
	{
		// The failing check's cleanup destroys the group while the error is pending.
		JitProgram* program = nullptr;
		const BaseInstruction* failing = nullptr;
		GroupProgram group({branchOf({markStep(0), waitStep(),
									[&failing](BytecodeGenerator& w)
									{
										w.WritePushDwordConst(0);
										w.WriteCheckNullRef(1);
										failing = &test::lastWritten(w);
										w.WritePop(8);
									}}),
							branchOf({markStep(1), waitStep(), markStep(11)}), branchOf({markStep(2), waitStep(), waitStep(), markStep(12)})},
						   OuterGroupLocal,
						   [&](JitProgram& owner, BytecodeGenerator&)
						   {
							   program = &owner;
							   BytecodeGenerator cleanup;
							   cleanup.WriteDestroyMultiplex(test::waitLocal(OuterGroupLocal));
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
		EXPECT_EQ(waitMarks(), (WaitMarks{{300, 0.5f}}));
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
			writer.WriteAddSpace(OuterGroupLocal);
			writer.WriteInitMultiplex(test::waitLocal(OuterGroupLocal));
			sys::Pointer<Label> exit = writer.AddFutureLabel(true);
			writer.WritePushIntConst(entry.count);
			writer.WriteBeginMultiplexDynamic(test::waitLocal(OuterGroupLocal), *exit);
			test::writeMark(writer, 5);
			test::writeYieldHere(writer);
			test::writeMark(writer, 6);
			writer.WriteEndMultiplex();
			writer.PlaceLabel(std::move(exit));
			test::writeMark(writer, 99);
			writer.WriteDestroyMultiplex(test::waitLocal(OuterGroupLocal));
			writer.WritePop(OuterGroupLocal);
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
