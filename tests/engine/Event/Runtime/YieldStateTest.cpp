#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/YieldState.h"
#include "tests/engine/Event/Runtime/RuntimeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace vl::event
{
	namespace
	{
		using test::StandInResumePoints;

		std::vector<int> g_yieldTestCalls;

		int yieldTestId(ExecutionState* state) { return *static_cast<int*>(state->pThis); }

		bool yieldTestResumeFinishes(ExecutionState* state)
		{
			g_yieldTestCalls.push_back(yieldTestId(state));
			test::finishStandInEntry(state);
			return false;
		}
		bool yieldTestResumeWaits(ExecutionState* state)
		{
			g_yieldTestCalls.push_back(yieldTestId(state));
			return true;
		}
		bool yieldTestResumeFails(ExecutionState* state)
		{
			g_yieldTestCalls.push_back(yieldTestId(state));
			test::throwStandInScriptError(state, "resume failed");
		}
		bool yieldTestInterruptRecords(ExecutionState* state)
		{
			g_yieldTestCalls.push_back(100 + yieldTestId(state));
			test::finishStandInEntry(state);
			return false;
		}
		bool yieldTestInterruptFails(ExecutionState* state)
		{
			g_yieldTestCalls.push_back(100 + yieldTestId(state));
			test::throwStandInScriptError(state, "interrupt failed");
		}

		template <class Storage, class Slot>
		YieldState& yieldTestSuspend(Storage& storage, Slot slot, CodeEntry resume, int* object)
		{
			YieldState& state = storage.StoreNewFrame(slot, g_interpreter.AquireYieldStack());
			state.stack.Push<std::uint64_t>(0);
			state.pFrame = state.pEntryFrame = state.stack.GetPosition();
			state.pResume = resume;
			state.pThis = object;
			return state;
		}

		class YieldStateTest : public ::testing::Test
		{
		protected:
			void SetUp() override { g_yieldTestCalls.clear(); }

			StandInResumePoints points;
			int ids[6] = {0, 1, 2, 3, 4, 5};
		};
	}

	TEST(ScriptStack, SlotsFollowTheValueWidths)
	{
		Stack stack(64);
		EXPECT_TRUE(stack.IsEmpty());
		stack.Push(true);
		stack.Push(std::uint8_t(200));
		stack.Push(std::int32_t(-5));
		stack.Push(2.5f);
		stack.Push(static_cast<void*>(&stack));
		EXPECT_EQ(stack.GetTop() - stack.GetPosition(), 4 + 4 + 4 + 4 + 8);
		EXPECT_EQ(stack.Pop<void*>(), &stack);
		EXPECT_EQ(stack.Pop<float>(), 2.5f);
		EXPECT_EQ(stack.Pop<std::int32_t>(), -5);
		// Bytes are widened to a whole slot.
		EXPECT_EQ(stack.Peek<std::uint32_t>(), 200u);
		EXPECT_EQ(stack.Pop<std::uint8_t>(), 200);
		EXPECT_TRUE(stack.Pop<bool>());
		EXPECT_TRUE(stack.IsEmpty());
	}

	TEST(ScriptStack, LimitsAndAddresses)
	{
		Stack stack(Interpreter::YIELD_STACK_SIZE);
		stack.AddSpace(16384);
		EXPECT_EQ(stack.GetPosition() + 16384, stack.GetTop());
		stack.Clear();
		EXPECT_THROW(stack.AddSpace(16385), StackOverflowException);
		stack.Clear();
		stack.AddSpace(16380);
		stack.Push(1);
		EXPECT_THROW(stack.Push(std::uint64_t(1)), StackOverflowException) << "a full stack refuses a push";

		stack.Clear();
		stack.AddSpace(32);
		EXPECT_TRUE(stack.IsInStack(stack.GetPosition()));
		EXPECT_TRUE(stack.IsInStack(stack.GetTop()));
		EXPECT_FALSE(stack.IsInStack(stack.GetTop() + 1));
		EXPECT_FALSE(stack.IsInStack(stack.GetPosition() - 1));

		Stack moved = std::move(stack);
		EXPECT_TRUE(moved);
		EXPECT_FALSE(stack);
		EXPECT_FALSE(Stack());
	}

	TEST_F(YieldStateTest, EmptyStoragesAllocateNothing)
	{
		YieldStateStorage storage(0);
		LargeYieldStateStorage large(0);
		storage.Run(0.1f);
		storage.InterruptAll();
		large.Run(0.1f);
		large.InterruptAll();
		EXPECT_FALSE(large.IsAnyActive());
		EXPECT_THROW(storage.IsActive(64), std::out_of_range);
	}

	TEST_F(YieldStateTest, RunResumesSetSlotsInOrderAndFreesFinishedOnes)
	{
		const CodeEntry finishes = points.Add(&yieldTestResumeFinishes, &yieldTestInterruptRecords);
		const CodeEntry waits = points.Add(&yieldTestResumeWaits, &yieldTestInterruptRecords);
		YieldStateStorage storage(6);
		YieldState& last = yieldTestSuspend(storage, std::uint8_t(5), finishes, &ids[5]);
		yieldTestSuspend(storage, std::uint8_t(1), waits, &ids[1]);
		yieldTestSuspend(storage, std::uint8_t(3), finishes, &ids[3]);
		char* const buffer = last.stack.GetTop();

		storage.Run(0.1f);
		EXPECT_EQ(g_yieldTestCalls, (std::vector<int>{1, 3, 5}));
		EXPECT_TRUE(storage.IsActive(1));
		EXPECT_FALSE(storage.IsActive(3));
		EXPECT_FALSE(storage.IsActive(5));
		EXPECT_FALSE(last.stack);
		EXPECT_EQ(last.pResume, nullptr);

		// The last stack handed back is the next one handed out.
		Stack reused = g_interpreter.AquireYieldStack();
		EXPECT_EQ(reused.GetTop(), buffer);
		EXPECT_EQ(reused.GetPosition(), reused.GetTop());
		g_interpreter.HandoverYieldStack(reused);

		g_yieldTestCalls.clear();
		storage.Run(0.1f);
		EXPECT_EQ(g_yieldTestCalls, (std::vector<int>{1}));
	}

	TEST_F(YieldStateTest, FailingResumeIsLoggedAndFreesItsSlot)
	{
		vl::test::LogCapture log;
		const CodeEntry fails = points.Add(&yieldTestResumeFails, &yieldTestInterruptRecords);
		const CodeEntry finishes = points.Add(&yieldTestResumeFinishes, &yieldTestInterruptRecords);
		LargeYieldStateStorage storage(130);
		YieldState& failing = yieldTestSuspend(storage, 2u, fails, &ids[2]);
		yieldTestSuspend(storage, 129u, finishes, &ids[4]);

		storage.Run(0.5f);
		EXPECT_EQ(g_yieldTestCalls, (std::vector<int>{2, 4}));
		EXPECT_FALSE(storage.IsAnyActive());
		EXPECT_FALSE(failing.stack);
		EXPECT_EQ(failing.pResume, nullptr);
		ASSERT_EQ(log.Messages("EVENT"),
			(std::vector<std::string>{"Error: Exception while resuming entry for object '<UNKNOWN>': resume failed<UNKNOWN TRACE>"}));

		// Resume itself passes the error on.
		YieldState& again = yieldTestSuspend(storage, 7u, fails, &ids[1]);
		EXPECT_THROW(g_interpreter.Resume(again, 0.1f), RuntimeException);
		EXPECT_FALSE(again.stack);
	}

	TEST_F(YieldStateTest, FailingInterruptIsLoggedAndLeavesTheStateEmpty)
	{
		vl::test::LogCapture log;
		YieldState state;
		state.stack = g_interpreter.AquireYieldStack();
		state.stack.Push<std::uint64_t>(0);
		state.pFrame = state.pEntryFrame = state.stack.GetPosition();
		state.pResume = points.Add(&yieldTestResumeWaits, &yieldTestInterruptFails);
		state.pThis = &ids[3];

		g_interpreter.Interrupt(state);
		EXPECT_EQ(g_yieldTestCalls, (std::vector<int>{103}));
		EXPECT_FALSE(state.stack);
		EXPECT_EQ(state.pResume, nullptr);
		EXPECT_EQ(log.Messages("EVENT"),
			(std::vector<std::string>{"Error: Exception while interrupting entry for object '<UNKNOWN>': interrupt failed<UNKNOWN TRACE>"}));
	}

	TEST_F(YieldStateTest, DestroyingAStorageInterruptsHigherSlotsFirst)
	{
		const CodeEntry waits = points.Add(&yieldTestResumeWaits, &yieldTestInterruptRecords);
		{
			YieldStateStorage storage(4);
			yieldTestSuspend(storage, std::uint8_t(0), waits, &ids[0]);
			yieldTestSuspend(storage, std::uint8_t(2), waits, &ids[2]);
		}
		{
			LargeYieldStateStorage storage(70);
			yieldTestSuspend(storage, 3u, waits, &ids[3]);
			yieldTestSuspend(storage, 65u, waits, &ids[5]);
		}
		EXPECT_EQ(g_yieldTestCalls, (std::vector<int>{102, 100, 105, 103}));

		g_yieldTestCalls.clear();
		YieldStateStorage storage(4);
		yieldTestSuspend(storage, std::uint8_t(3), waits, &ids[3]);
		yieldTestSuspend(storage, std::uint8_t(1), waits, &ids[1]);
		storage.InterruptAll();
		EXPECT_EQ(g_yieldTestCalls, (std::vector<int>{101, 103}));
		EXPECT_FALSE(storage.IsActive(1));
		EXPECT_FALSE(storage.IsActive(3));
	}
}
