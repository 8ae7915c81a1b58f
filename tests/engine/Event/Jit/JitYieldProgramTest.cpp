// Programs that wait: yield frames in an object's entry slots, yields that
// resume on a later tick, waiting operations, timers, interrupts of
// suspended frames and script errors in resumed frames.

#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Event/YieldReturn.h"
#include "engine/Game/SceneContext.h"
#include "tests/engine/Event/Jit/JitYieldSupport.h"
#include "tests/engine/Event/Runtime/RuntimeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;
		using test::WaitingObject;
		using test::WaitMark;
		using test::waitMarks;
		using test::WaitingWords;

		TargetLocation waitWord(std::uint32_t index)
		{
			return TargetLocation(ThisLocation{WaitingWords + index * 4});
		}

		// A frame that begins a yield frame in `slot`, keeps 7 in a local,
		// waits twice and stores the local (then 8) after each wait.
		IntermediateEntryFrame& addTwiceWaitingEntry(JitProgram& program, std::uint8_t slot)
		{
			BytecodeGenerator writer;
			writer.WriteBeginYieldFrame(slot, 8);
			writer.WriteAddSpace(4);
			writer.WritePushIntConst(7);
			writer.WriteStoreWord(TargetLocation(test::waitLocal(4)));
			test::writeYieldHere(writer);
			writer.WriteLoadWord(TargetLocation(test::waitLocal(4)));
			writer.WriteStoreWord(waitWord(0));
			writer.WritePushIntConst(8);
			writer.WriteStoreWord(TargetLocation(test::waitLocal(4)));
			test::writeYieldHere(writer);
			writer.WriteLoadWord(TargetLocation(test::waitLocal(4)));
			writer.WriteStoreWord(waitWord(1));
			writer.WritePop(4);
			writer.WriteReturn();
			IntermediateEntryFrame& frame = program.Add(u"TwiceWaiting", writer);
			frame.MarkUsedInYieldingContext();
			return frame;
		}
	}

	TEST(JitYieldProgram, WaitingEntryResumesWithItsLocalsAndFreesItsSlot)
	{
		JitProgram program;
		const IntermediateEntryFrame& frame = addTwiceWaitingEntry(program, 2);
		// Asks whether slot 2 runs (of the current object, then of the object on the stack), interrupts it and asks again.
		BytecodeGenerator supervising;
		supervising.WriteIsEntryActive(2, true);
		supervising.WriteStoreWord(waitWord(4));
		supervising.WriteLoadThis();
		supervising.WriteIsEntryActive(2, false);
		supervising.WriteStoreWord(waitWord(5));
		supervising.WriteInterruptEntry(2, true);
		supervising.WriteLoadThis();
		supervising.WriteIsEntryActive(2, false);
		supervising.WriteStoreWord(waitWord(6));
		supervising.WriteReturn();
		const IntermediateEntryFrame& supervisor = program.Add(u"Supervisor", supervising);
		program.Compile();
		WaitingObject object;
		const std::uint32_t pooled = InterpreterTestAccess::YieldStackPoolSize();
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();

		EXPECT_TRUE(g_interpreter.Start(program.Entry(frame), 0.5f, &object));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		EXPECT_TRUE(object.frames.IsActive(2));
		EXPECT_EQ(object.words[0], 0u);
		// A second start while the first run waits in the slot ends at once.
		EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.5f, &object));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);

		object.frames.Run(0.5f);
		EXPECT_EQ(object.words[0], 7u);
		EXPECT_EQ(object.words[1], 0u);
		EXPECT_TRUE(object.frames.IsActive(2));
		object.frames.Run(0.5f);
		EXPECT_EQ(object.words[1], 8u);
		EXPECT_FALSE(object.frames.IsActive(2));
		EXPECT_EQ(InterpreterTestAccess::YieldStackPoolSize(), pooled == 0 ? 1u : pooled);

		// Free again: the next start waits in it once more, and an interrupt ends that run.
		EXPECT_TRUE(g_interpreter.Start(program.Entry(frame), 0.5f, &object));
		object.words[0] = 0;
		EXPECT_FALSE(g_interpreter.Start(program.Entry(supervisor), 0.5f, &object));
		EXPECT_EQ(object.words[4], 1u);
		EXPECT_EQ(object.words[5], 1u);
		EXPECT_EQ(object.words[6], 0u);
		EXPECT_FALSE(object.frames.IsActive(2));
		object.frames.Run(0.5f);
		EXPECT_EQ(object.words[0], 0u);
	}

	TEST(JitYieldProgram, YieldWithoutAYieldStateIsAScriptError)
	{
		BytecodeGenerator writer;
		test::writeYieldHere(writer);
		writer.WriteReturn();
		JitProgram program;
		IntermediateEntryFrame& frame = program.Add(u"Homeless", writer);
		frame.MarkUsedInYieldingContext();
		program.Compile();
		WaitingObject object;
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		try
		{
			g_interpreter.Start(program.Entry(frame), 0.5f, &object);
			ADD_FAILURE() << "the run suspended without a yield state";
		}
		catch (const RuntimeException& error)
		{
			EXPECT_NE(std::string(error.what()).find("Yield in a script run without a yield state"), std::string::npos) << error.what();
		}
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
	}

	namespace
	{
		// Completes on its third poll; records the delta time of each poll.
		class ThirdPollOperation final : public IYieldOperation
		{
		public:
			ThirdPollOperation(std::vector<float>& polls, int& deleted) : m_polls(polls), m_deleted(deleted) {}
			~ThirdPollOperation() override { ++m_deleted; }
			bool Poll(const ExecutionState& state) override
			{
				m_polls.push_back(state.dt);
				return m_polls.size() == 3;
			}

		private:
			std::vector<float>& m_polls;
			int& m_deleted;
		};
	}

	TEST(JitYieldProgram, WaitingOperationIsPolledOnEachResumeUntilItCompletes)
	{
		BytecodeGenerator writer;
		writer.WriteBeginYieldFrame(0, 8);
		writer.WriteAddSpace(8);
		writer.WriteLoadDword(TargetLocation(ThisLocation{WaitingWords}));
		writer.WriteStoreDword(test::waitLocal(8));
		writer.WriteYieldOperation(test::waitLocal(8), false);
		writer.WritePushIntConst(1);
		writer.WriteStoreWord(waitWord(2));
		writer.WriteDestroyYieldOperation(test::waitLocal(8));
		writer.WritePop(8);
		writer.WriteReturn();
		JitProgram program;
		IntermediateEntryFrame& frame = program.Add(u"Polling", writer);
		frame.MarkUsedInYieldingContext();
		program.Compile();

		std::vector<float> polls;
		int deleted = 0;
		WaitingObject object;
		IYieldOperation* operation = new ThirdPollOperation(polls, deleted);
		std::memcpy(object.words, &operation, sizeof(operation));
		EXPECT_TRUE(g_interpreter.Start(program.Entry(frame), 0.1f, &object));
		object.frames.Run(0.2f);
		EXPECT_EQ(object.words[2], 0u);
		object.frames.Run(0.3f);
		EXPECT_EQ(object.words[2], 1u);
		EXPECT_EQ(polls, (std::vector<float>{0.1f, 0.2f, 0.3f}));
		EXPECT_EQ(deleted, 1);
		EXPECT_FALSE(object.frames.IsActive(0));

		// Without an operation the frame goes on at once.
		std::memset(object.words, 0, sizeof(object.words));
		EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.1f, &object));
		EXPECT_EQ(object.words[2], 1u);
	}

	TEST(JitYieldProgram, TimersCountDownByTheDeltaTimeAndPassOnWhatIsLeft)
	{
		struct TimerCase
		{
			float timer, dt;
			float timerAfter, dtAfter;
			std::uint32_t ranOut;
		};
		const TimerCase cases[] = {{0.5f, 0.2f, 0.3f, -0.3f, 0}, {0.2f, 0.5f, -0.3f, 0.3f, 1}, {0.25f, 0.25f, 0.0f, 0.0f, 1}};
		BytecodeGenerator writer;
		writer.WriteAddSpace(4);
		writer.WriteLoadWord(waitWord(0));
		writer.WriteStoreWord(TargetLocation(test::waitLocal(4)));
		writer.WriteRunTimer(test::waitLocal(4));
		writer.WriteStoreWord(waitWord(1));
		writer.WriteLoadWord(TargetLocation(test::waitLocal(4)));
		writer.WriteStoreWord(waitWord(2));
		writer.WriteLoadDt();
		writer.WriteStoreWord(waitWord(3));
		writer.WritePop(4);
		writer.WriteReturn();
		JitProgram program;
		const IntermediateEntryFrame& frame = program.Add(u"Timer", writer);
		program.Compile();
		for (const TimerCase& entry : cases)
		{
			SCOPED_TRACE(entry.timer);
			WaitingObject object;
			std::memcpy(&object.words[0], &entry.timer, 4);
			object.words[1] = 0xABABABAB;
			EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), entry.dt, &object));
			float timerAfter, dtAfter;
			std::memcpy(&timerAfter, &object.words[2], 4);
			std::memcpy(&dtAfter, &object.words[3], 4);
			EXPECT_NEAR(timerAfter, entry.timerAfter, 1e-6f);
			EXPECT_NEAR(dtAfter, entry.dtAfter, 1e-6f);
			EXPECT_EQ(object.words[1], entry.ranOut);
		}
	}

	TEST(JitYieldProgram, InterruptRoutineOfTheResumePointCleansUpOnce)
	{
		// The first wait's routine records 100; the second's fails and is logged.
		JitProgram program;
		BytecodeGenerator writer;
		writer.WriteBeginYieldFrame(1, 8);
		sys::Pointer<Label> first = writer.AddFutureLabel(true);
		writer.WriteYield(*first);
		writer.PlaceLabel(std::move(first));
		writer.WriteNoOp();
		const BaseInstruction& firstPoint = test::lastWritten(writer);
		sys::Pointer<Label> second = writer.AddFutureLabel(true);
		writer.WriteYield(*second);
		writer.PlaceLabel(std::move(second));
		writer.WriteNoOp();
		const BaseInstruction& secondPoint = test::lastWritten(writer);
		writer.WriteReturn();
		IntermediateEntryFrame& frame = program.Add(u"Interrupted", writer);
		frame.MarkUsedInYieldingContext();
		program.SetInterruptRoutine(firstPoint, test::addMarkingInterruptRoutine(program, u"Marking", 100));
		BytecodeGenerator failing;
		failing.WritePushIntConst(1);
		failing.WritePushIntConst(0);
		failing.WriteDivInt();
		failing.WritePop(4);
		failing.WriteStackUnwindInterrupt(true);
		program.SetInterruptRoutine(secondPoint, program.Add(u"Failing", failing, 2));
		program.Compile();

		waitMarks().clear();
		WaitingObject object;
		const std::uint32_t pooled = InterpreterTestAccess::YieldStackPoolSize();
		EXPECT_TRUE(g_interpreter.Start(program.Entry(frame), 0.5f, &object));
		object.frames.Interrupt(1);
		EXPECT_EQ(waitMarks(), (std::vector<WaitMark>{{100, 0.0f}}));
		EXPECT_FALSE(object.frames.IsActive(1));

		EXPECT_TRUE(g_interpreter.Start(program.Entry(frame), 0.5f, &object));
		object.frames.Run(0.5f);
		vl::test::LogCapture log;
		object.frames.Interrupt(1);
		ASSERT_EQ(log.Messages().size(), 1u);
		EXPECT_NE(log.Messages()[0].find("Exception while interrupting entry"), std::string::npos) << log.Messages()[0];
		EXPECT_FALSE(object.frames.IsActive(1));
		EXPECT_EQ(InterpreterTestAccess::YieldStackPoolSize(), pooled == 0 ? 1u : pooled);
	}

	TEST(JitYieldProgram, ScriptErrorInAResumedFrameEndsItsRunWithTheTrace)
	{
		BytecodeGenerator writer;
		writer.WriteBeginYieldFrame(0, 8);
		test::writeYieldHere(writer);
		writer.WritePushIntConst(1);
		writer.WritePushIntConst(0);
		writer.WriteDivInt();
		writer.WritePop(4);
		writer.WriteReturn();
		JitProgram program;
		IntermediateEntryFrame& frame = program.Add(u"FailsLater", writer);
		frame.MarkUsedInYieldingContext();
		program.Compile();

		WaitingObject object;
		const std::uint32_t pooled = InterpreterTestAccess::YieldStackPoolSize();
		EXPECT_TRUE(g_interpreter.Start(program.Entry(frame), 0.5f, &object));
		vl::test::LogCapture log;
		object.frames.Run(0.5f);
		ASSERT_EQ(log.Messages().size(), 1u);
		EXPECT_NE(log.Messages()[0].find("Exception while resuming entry"), std::string::npos) << log.Messages()[0];
		EXPECT_NE(log.Messages()[0].find("Trying to divide 1 by 0."), std::string::npos) << log.Messages()[0];
		EXPECT_FALSE(object.frames.IsActive(0));
		EXPECT_EQ(InterpreterTestAccess::YieldStackPoolSize(), pooled == 0 ? 1u : pooled);
	}
}

namespace vl::event
{
	namespace
	{
		// An entry in `slot` of the object's frames: records `first`, waits at
		// a resume point whose interrupt routine records `interrupted`, then
		// records `first` + 10.
		IntermediateEntryFrame& addMarkedWaitingEntry(test::JitProgram& program, std::uint8_t slot, std::int32_t first,
													  std::int32_t interrupted, NativeCallFunction beforeWait = nullptr)
		{
			BytecodeGenerator writer;
			writer.WriteBeginYieldFrame(slot, 8);
			test::writeMark(writer, first);
			test::writeYieldHere(writer);
			writer.WriteNoOp();
			const BaseInstruction& point = test::lastWritten(writer);
			if (beforeWait)
				test::appendWaitNative(writer, beforeWait);
			test::writeMark(writer, first + 10);
			writer.WriteReturn();
			IntermediateEntryFrame& frame = program.Add(u"MarkedWaiting", writer);
			frame.MarkUsedInYieldingContext();
			program.SetInterruptRoutine(point, test::addMarkingInterruptRoutine(program, u"MarkedInterrupt", interrupted));
			return frame;
		}

		CodeEntry s_entryStartedByAResumedFrame = nullptr;

		// A resumed frame starts the entry of slot 1 and interrupts slot 2.
		void startSlotOneAndInterruptSlotTwo(const ExecutionState& state)
		{
			auto* object = static_cast<test::WaitingObject*>(state.pThis);
			g_interpreter.Start(s_entryStartedByAResumedFrame, state.dt, object);
			object->frames.Interrupt(2);
		}
	}

	TEST(JitYieldProgram, StorageRunLeavesSlotsStartedOrInterruptedDuringThePassAlone)
	{
		test::JitProgram program;
		const IntermediateEntryFrame& starter = addMarkedWaitingEntry(program, 0, 0, 200, &startSlotOneAndInterruptSlotTwo);
		const IntermediateEntryFrame& started = addMarkedWaitingEntry(program, 1, 1, 201);
		const IntermediateEntryFrame& interrupted = addMarkedWaitingEntry(program, 2, 2, 202);
		program.Compile();
		s_entryStartedByAResumedFrame = program.Entry(started);

		test::WaitingObject object;
		EXPECT_TRUE(g_interpreter.Start(program.Entry(interrupted), 0.5f, &object));
		EXPECT_TRUE(g_interpreter.Start(program.Entry(starter), 0.5f, &object));
		waitMarks().clear();
		object.frames.Run(0.5f);
		EXPECT_EQ(waitMarks(), (std::vector<WaitMark>{{1, 0.5f}, {202, 0.0f}, {10, 0.5f}}));
		EXPECT_TRUE(object.frames.IsActive(1));
		EXPECT_FALSE(object.frames.IsActive(2));
		waitMarks().clear();
		object.frames.Run(0.25f);
		EXPECT_EQ(waitMarks(), (std::vector<WaitMark>{{11, 0.25f}}));
	}

	TEST(JitYieldProgram, DestroyedStoragesInterruptTheirFramesHighestSlotFirst)
	{
		test::JitProgram program;
		const IntermediateEntryFrame& low = addMarkedWaitingEntry(program, 0, 0, 300);
		const IntermediateEntryFrame& high = addMarkedWaitingEntry(program, 1, 1, 301);

		// The same for the frames of a static section, entered through its slots.
		StaticSectionData data(3, u"WaitingSection");
		data.m_staticYieldSlots = 2;
		const StaticVariableOffset slots(data.GetID(), 0, u"WaitingSlots");
		auto addSectionEntry = [&](std::uint32_t slot, std::int32_t interruptedMarker)
		{
			BytecodeGenerator writer;
			writer.WriteBeginYieldFrameStatic(StaticLocation{&slots, slot}, 8);
			test::writeYieldHere(writer);
			writer.WriteNoOp();
			const BaseInstruction& point = test::lastWritten(writer);
			writer.WriteReturn();
			IntermediateEntryFrame& frame = program.Add(u"SectionWaiting", writer, 0, true);
			frame.MarkUsedInYieldingContext();
			program.SetInterruptRoutine(point, test::addMarkingInterruptRoutine(program, u"SectionInterrupt", interruptedMarker));
			return &frame;
		};
		const IntermediateEntryFrame* sectionLow = addSectionEntry(0, 310);
		const IntermediateEntryFrame* sectionHigh = addSectionEntry(1, 311);
		BytecodeGenerator supervising;
		supervising.WriteIsEntryActiveStatic(StaticLocation{&slots, 0});
		supervising.WriteStoreWord(TargetLocation(ThisLocation{0}));
		supervising.WriteInterruptEntryStatic(StaticLocation{&slots, 0});
		supervising.WriteIsEntryActiveStatic(StaticLocation{&slots, 0});
		supervising.WriteStoreWord(TargetLocation(ThisLocation{4}));
		supervising.WriteReturn();
		const IntermediateEntryFrame* sectionSupervisor = &program.Add(u"SectionSupervisor", supervising);
		program.Compile();

		waitMarks().clear();
		{
			test::WaitingObject object;
			EXPECT_TRUE(g_interpreter.Start(program.Entry(low), 0.5f, &object));
			EXPECT_TRUE(g_interpreter.Start(program.Entry(high), 0.5f, &object));
		}
		EXPECT_EQ(waitMarks(), (std::vector<WaitMark>{{0, 0.5f}, {1, 0.5f}, {301, 0.0f}, {300, 0.0f}}));

		waitMarks().clear();
		const game::SceneContext context;
		const std::uint32_t sectionCount = g_interpreter.GetStaticSections().Size();
		g_interpreter.ResizeStaticSections(std::max(sectionCount, 4u));
		{
			StaticSectionObject::Pointer section = StaticSectionObject::CreateSection(data, context);
			g_interpreter.SetStaticSection(*section);
			EXPECT_TRUE(g_interpreter.Start(program.Entry(*sectionLow), 0.5f, nullptr));
			EXPECT_TRUE(g_interpreter.Start(program.Entry(*sectionHigh), 0.5f, nullptr));
			EXPECT_TRUE(section->GetFrameStorage().IsActive(1));
			// A second start of a waiting static entry ends at once.
			EXPECT_FALSE(g_interpreter.Start(program.Entry(*sectionHigh), 0.5f, nullptr));
			// Static slot 0 as script code sees it: active, then interrupted.
			std::uint32_t answers[2] = {0xAB, 0xAB};
			EXPECT_FALSE(g_interpreter.Start(program.Entry(*sectionSupervisor), 0.5f, answers));
			EXPECT_EQ(answers[0], 1u);
			EXPECT_EQ(answers[1], 0u);
			EXPECT_EQ(waitMarks(), (std::vector<WaitMark>{{310, 0.0f}}));
			waitMarks().clear();
			g_interpreter.RemoveStaticSection(3);
		}
		g_interpreter.ResizeStaticSections(sectionCount);
		EXPECT_EQ(waitMarks(), (std::vector<WaitMark>{{311, 0.0f}}));
	}
}

namespace vl::event
{
	TEST(JitYieldProgram, ConditionalYieldsWaitOnlyWhenTheirConditionHolds)
	{
		struct ConditionalCase
		{
			bool yieldIf;
			std::int32_t condition;
			bool waits;
		};
		const ConditionalCase cases[] = {{true, 0, false}, {true, 1, true}, {false, 0, true}, {false, 5, false}};
		for (const ConditionalCase& entry : cases)
		{
			SCOPED_TRACE(entry.condition);
			BytecodeGenerator writer;
			writer.WriteBeginYieldFrame(0, 8);
			writer.WritePushIntConst(entry.condition);
			sys::Pointer<Label> resume = writer.AddFutureLabel(true);
			if (entry.yieldIf)
				writer.WriteYieldIf(*resume);
			else
				writer.WriteYieldIfNot(*resume);
			writer.PlaceLabel(std::move(resume));
			test::writeMark(writer, 1);
			writer.WriteReturn();
			test::JitProgram program;
			IntermediateEntryFrame& frame = program.Add(u"Conditional", writer);
			frame.MarkUsedInYieldingContext();
			program.Compile();

			test::WaitingObject object;
			waitMarks().clear();
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			EXPECT_EQ(g_interpreter.Start(program.Entry(frame), 0.5f, &object), entry.waits);
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			EXPECT_EQ(waitMarks().size(), entry.waits ? 0u : 1u);
			object.frames.Run(0.25f);
			EXPECT_EQ(waitMarks().size(), 1u);
			EXPECT_FALSE(object.frames.IsActive(0));
		}
	}
}
