#include "engine/Event/Runtime/Interpreter.h"
#include "tests/engine/Event/Runtime/RuntimeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		std::vector<int> g_entryTestCalls;
		std::int32_t g_entryTestFirstArgument = 0;
		float g_entryTestSecondArgument = 0.0f;
		char* g_entryTestFrameAtStart = nullptr;
		YieldStateStorage* g_entryTestStorage = nullptr;

		bool entryTestFinishes(ExecutionState* state)
		{
			g_entryTestFrameAtStart = state->pFrame;
			g_entryTestCalls.push_back(state->pThis ? *static_cast<int*>(state->pThis) : -1);
			test::finishStandInEntry(state);
			return false;
		}
		DelegateSlot* g_entryTestClearedDelegate = nullptr;
		bool entryTestClearsDelegate(ExecutionState* state)
		{
			g_entryTestClearedDelegate->Clear();
			return entryTestFinishes(state);
		}
		bool entryTestFails(ExecutionState* state)
		{
			g_entryTestCalls.push_back(state->pThis ? *static_cast<int*>(state->pThis) : -1);
			test::throwStandInScriptError(state, "entry failed");
		}
		// Arguments lie above the frame link, the last pushed nearest.
		bool entryTestReadsArguments(ExecutionState* state)
		{
			std::memcpy(&g_entryTestSecondArgument, state->pFrame + 8, 4);
			std::memcpy(&g_entryTestFirstArgument, state->pFrame + 12, 4);
			test::finishStandInEntry(state);
			return false;
		}
		bool entryTestArgumentsThenFails(ExecutionState* state)
		{
			std::memcpy(&g_entryTestSecondArgument, state->pFrame + 8, 4);
			test::throwStandInScriptError(state, "trigger failed");
		}
		// Handlers of a trigger with one float argument, right above the frame link.
		std::vector<float> g_entryTestSeenArguments;
		float recordEntryTestArgument(const ExecutionState* state)
		{
			float value;
			std::memcpy(&value, state->pFrame + 8, 4);
			g_entryTestSeenArguments.push_back(value);
			return value;
		}
		bool entryTestOverwritesArgument(ExecutionState* state)
		{
			const float overwritten = recordEntryTestArgument(state) * -1.0f;
			std::memcpy(state->pFrame + 8, &overwritten, 4);
			test::finishStandInEntry(state);
			return false;
		}
		bool entryTestSeesArgument(ExecutionState* state)
		{
			recordEntryTestArgument(state);
			test::finishStandInEntry(state);
			return false;
		}
		bool entryTestSeesArgumentThenFails(ExecutionState* state)
		{
			recordEntryTestArgument(state);
			test::throwStandInScriptError(state, "handler failed");
		}
		bool entryTestFailsNatively(ExecutionState* state)
		{
			recordEntryTestArgument(state);
			throw std::logic_error("native failure");
		}
		// A handler run on many objects: records its object, argument and
		// timestep; fails on object 1.
		std::vector<float> g_entryTestSeenTimesteps;
		bool entryTestTicksObject(ExecutionState* state)
		{
			g_entryTestCalls.push_back(*static_cast<int*>(state->pThis));
			g_entryTestSeenTimesteps.push_back(state->dt);
			recordEntryTestArgument(state);
			if (*static_cast<int*>(state->pThis) == 1)
				test::throwStandInScriptError(state, "tick failed");
			test::finishStandInEntry(state);
			return false;
		}
		bool entryTestGenericFinishes(ExecutionState* state, const void* const* arguments)
		{
			g_entryTestFirstArgument = *static_cast<const std::int32_t*>(arguments[0]);
			return state->pStack == &g_interpreter.GetPrimaryStack() && state->pFrame == state->pStack->GetPosition();
		}
		bool entryTestGenericFails(ExecutionState*, const void* const*)
		{
			throw sys::Pointer<RuntimeException, void>(new RuntimeException(nullptr, "generic failed", nullptr));
		}
		// A yielding entry as generated code begins it: moves its frame (the
		// link alone) into slot 0 and suspends there.
		bool entryTestBeginsYieldFrame(ExecutionState* state)
		{
			g_entryTestCalls.push_back(1);
			if (!Interpreter::BeginYieldFrame(*state, *g_entryTestStorage, 0, 8))
				return false;
			YieldState& yieldState = *state->pYieldState;
			yieldState.pResume = &entryTestFinishes;
			yieldState.pThis = state->pThis;
			yieldState.pFrame = state->pFrame;
			yieldState.pEntryFrame = state->pEntryFrame;
			return true;
		}

		// A static yielding trigger entry whose frame is its link and its two
		// arguments; it resumes by reading the arguments in its new frame.
		LargeYieldStateStorage* g_entryTestStaticStorage = nullptr;
		std::uint32_t g_entryTestFrameLength = 0;
		bool entryTestBeginsStaticFrame(ExecutionState* state)
		{
			if (!Interpreter::BeginStaticYieldFrame(*state, *g_entryTestStaticStorage, 1, g_entryTestFrameLength))
				return false;
			YieldState& yieldState = *state->pYieldState;
			yieldState.pResume = &entryTestReadsArguments;
			yieldState.pFrame = state->pFrame;
			yieldState.pEntryFrame = state->pEntryFrame;
			return true;
		}

		class InterpreterEntryTest : public ::testing::Test
		{
		protected:
			void SetUp() override
			{
				g_entryTestCalls.clear();
				before = g_interpreter.GetPrimaryStack().GetPosition();
			}
			void TearDown() override { EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before); }

			char* before = nullptr;
			int ids[3] = {0, 1, 2};
			vl::test::LogCapture log;
		};
	}

	TEST_F(InterpreterEntryTest, StartedEntriesLeaveTheStackAsItWas)
	{
		Stack& primary = g_interpreter.GetPrimaryStack();
		g_interpreter.CallCtor(&entryTestFinishes, &ids[1]);
		EXPECT_EQ(g_entryTestFrameAtStart, before - 8);
		g_interpreter.CallGeneric(&entryTestFinishes, 0.1f, &ids[2], primary);
		// A generic entry finds its arguments 16 bytes above its frame.
		EXPECT_EQ(g_entryTestFrameAtStart, before - 16);
		EXPECT_EQ(g_entryTestCalls, (std::vector<int>{1, 2}));

		EXPECT_THROW(g_interpreter.CallCtor(&entryTestFails, nullptr), RuntimeException);
		EXPECT_EQ(primary.GetPosition(), before);
		EXPECT_THROW(g_interpreter.CallGeneric(&entryTestFails, 0.1f, nullptr, primary), RuntimeException);
		EXPECT_TRUE(log.Entries().empty());
	}

	TEST_F(InterpreterEntryTest, GenericCallNeedsSixteenFreeBytes)
	{
		Stack small(24);
		small.AddSpace(10);
		EXPECT_THROW(g_interpreter.CallGeneric(&entryTestFinishes, 0.0f, nullptr, small), StackOverflowException);
		EXPECT_TRUE(g_entryTestCalls.empty());
	}

	TEST_F(InterpreterEntryTest, JitFormsCallOnThePrimaryStack)
	{
		const std::int32_t value = 77;
		const void* arguments[] = {&value};
		EXPECT_TRUE(g_interpreter.CallGenericEntryJIT(&entryTestGenericFinishes, 0.0f, nullptr, arguments));
		EXPECT_EQ(g_entryTestFirstArgument, 77);
		EXPECT_THROW(g_interpreter.CallGenericJIT(&entryTestGenericFails, 0.0f, nullptr, arguments, nullptr), RuntimeException);

		YieldState state;
		EXPECT_THROW(g_interpreter.CallGenericYieldingJIT(&entryTestGenericFails, 0.0f, nullptr, state, arguments, nullptr), RuntimeException);
		EXPECT_FALSE(state.stack);
	}

	TEST_F(InterpreterEntryTest, EntryAndDelegateErrorsAreLoggedNotPassedOn)
	{
		ExecutionState state;
		state.pStack = &g_interpreter.GetPrimaryStack();
		state.dt = 0.25f;
		g_interpreter.CallEntry(&entryTestFails, &ids[1], state);
		ASSERT_EQ(log.Entries().size(), 1u);
		EXPECT_EQ(log.Entries()[0].message.rfind("Exception while invoking entry for object '<UNKNOWN>': entry failed", 0), 0u);

		log.Clear();
		g_entryTestCalls.clear();
		DelegateSlot set;
		for (const DelegateEntry entry : {DelegateEntry{&ids[0], &entryTestFinishes}, DelegateEntry{&ids[1], &entryTestFails},
				 DelegateEntry{&ids[2], &entryTestFinishes}})
			set.Insert(entry);
		g_interpreter.CallDelegate(set, state);
		EXPECT_EQ(g_entryTestCalls, (std::vector<int>{0, 1, 2}));
		ASSERT_EQ(log.Entries().size(), 1u);
		EXPECT_NE(log.Entries()[0].message.find("invoking"), std::string::npos);
		g_interpreter.CallDelegate(DelegateSlot(), state);

		// An entry that empties its own delegate: the others still run as the set stood.
		g_entryTestCalls.clear();
		g_entryTestClearedDelegate = &set;
		set.Clear();
		set.Insert(DelegateEntry{&ids[0], &entryTestClearsDelegate});
		set.Insert(DelegateEntry{&ids[2], &entryTestFinishes});
		g_interpreter.CallDelegate(set, state);
		EXPECT_EQ(g_entryTestCalls, (std::vector<int>{0, 2}));
		EXPECT_TRUE(set.IsEmpty());
		g_entryTestClearedDelegate = nullptr;
	}

	TEST_F(InterpreterEntryTest, TriggersPushTheirArgumentsFirstDeepest)
	{
		EXPECT_FALSE(g_interpreter.CallTrigger(&entryTestReadsArguments, nullptr, 0.1f, u"EventUpdateTrigger(timestep)", std::int32_t(9), 1.5f));
		EXPECT_EQ(g_entryTestFirstArgument, 9);
		EXPECT_EQ(g_entryTestSecondArgument, 1.5f);
		EXPECT_TRUE(log.Entries().empty());

		// The plain forms pass the error on, with their arguments popped (TearDown checks the position).
		EXPECT_THROW(g_interpreter.RunWithFloatArgument(&entryTestArgumentsThenFails, 0.1f, nullptr, 0.25f), RuntimeException);
		EXPECT_EQ(g_entryTestSecondArgument, 0.25f);
		EXPECT_THROW(g_interpreter.Start(&entryTestFails, 0.0f, &ids[1]), RuntimeException);
		EXPECT_TRUE(log.Entries().empty());

		EXPECT_FALSE(g_interpreter.CallTrigger(&entryTestArgumentsThenFails, nullptr, 0.1f, u"EventUpdateTrigger(timestep)", 0.5f));
		EXPECT_EQ(g_entryTestSecondArgument, 0.5f);
		EXPECT_EQ(log.Messages("EVENT"),
			(std::vector<std::string>{"Error: Exception while executing trigger 'EventUpdateTrigger(timestep)':\n\ntrigger failed"}));
	}

	TEST_F(InterpreterEntryTest, TriggerHandlerListsRunEveryHandlerWithTheArgumentAsPushed)
	{
		constexpr sys::WStringView label(u"EventUpdateTrigger(timestep)");
		g_entryTestSeenArguments.clear();
		const CodeEntry handlers[] = {&entryTestOverwritesArgument, &entryTestSeesArgumentThenFails, &entryTestSeesArgument};
		g_interpreter.CallTriggerHandlers(handlers, 3, label, 0.5f);
		// The first handler's write to its argument and the second one's error reach neither of the others.
		EXPECT_EQ(g_entryTestSeenArguments, (std::vector<float>{0.5f, 0.5f, 0.5f}));
		EXPECT_EQ(log.Messages("EVENT"),
			(std::vector<std::string>{"Error: Exception while executing trigger 'EventUpdateTrigger(timestep)':\n\nhandler failed"}));

		// Other errors pass on and end the list (TearDown checks the stack position).
		g_entryTestSeenArguments.clear();
		const CodeEntry failing[] = {&entryTestSeesArgument, &entryTestFailsNatively, &entryTestSeesArgument};
		EXPECT_THROW(g_interpreter.CallTriggerHandlers(failing, 3, label, 0.25f), std::logic_error);
		EXPECT_EQ(g_entryTestSeenArguments, (std::vector<float>{0.25f, 0.25f}));

		// An argument that does not fit: nothing runs, the position stays.
		g_entryTestSeenArguments.clear();
		Stack& stack = g_interpreter.GetPrimaryStack();
		char* const nearlyFull = stack.GetTop() - Stack::DEFAULT_SIZE + 2;
		stack.SetPosition(nearlyFull);
		EXPECT_THROW(g_interpreter.CallTriggerHandlers(handlers, 3, label, 1.0f), StackOverflowException);
		EXPECT_EQ(stack.GetPosition(), nearlyFull);
		stack.SetPosition(before);
		EXPECT_TRUE(g_entryTestSeenArguments.empty());
		EXPECT_EQ(log.Messages("EVENT").size(), 1u);
	}

	TEST_F(InterpreterEntryTest, TriggerLoopsRunEachObjectAndGoOnAfterAScriptError)
	{
		constexpr sys::WStringView label(u"EventTickTrigger(timestep)");
		g_entryTestSeenArguments.clear();
		g_entryTestSeenTimesteps.clear();
		// The loop asks for the next object only once the run before has returned.
		std::vector<std::size_t> runsSeenByNext;
		std::size_t index = 0;
		const auto next = [&]
		{
			runsSeenByNext.push_back(g_entryTestCalls.size());
			return index < 3 ? Interpreter::TriggerRun{&entryTestTicksObject, &ids[index++]} : Interpreter::TriggerRun{};
		};
		g_interpreter.CallTriggerOnEach(next, 0.25f, label, 0.5f);
		EXPECT_EQ(g_entryTestCalls, (std::vector<int>{0, 1, 2}));
		EXPECT_EQ(runsSeenByNext, (std::vector<std::size_t>{0, 1, 2, 3}));
		EXPECT_EQ(g_entryTestSeenArguments, (std::vector<float>{0.5f, 0.5f, 0.5f}));
		EXPECT_EQ(g_entryTestSeenTimesteps, (std::vector<float>{0.25f, 0.25f, 0.25f}));
		EXPECT_EQ(log.Messages("EVENT"),
			(std::vector<std::string>{"Error: Exception while executing trigger 'EventTickTrigger(timestep)':\n\ntick failed"}));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);

		// Other errors, of a run or of `next` itself, end the loop with the stack restored (TearDown checks it).
		g_entryTestCalls.clear();
		index = 0;
		const auto failingRun = [&]
		{
			const CodeEntry entry = index == 1 ? &entryTestFailsNatively : &entryTestTicksObject;
			return index < 3 ? Interpreter::TriggerRun{entry, &ids[index++]} : Interpreter::TriggerRun{};
		};
		EXPECT_THROW(g_interpreter.CallTriggerOnEach(failingRun, 0.25f, label, 0.5f), std::logic_error);
		EXPECT_EQ(g_entryTestCalls, (std::vector<int>{0}));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		index = 0;
		const auto failingNext = [&]
		{
			if (index == 1)
				throw std::logic_error("next failed");
			return Interpreter::TriggerRun{&entryTestTicksObject, &ids[index++]};
		};
		EXPECT_THROW(g_interpreter.CallTriggerOnEach(failingNext, 0.25f, label, 0.5f), std::logic_error);
		EXPECT_EQ(g_entryTestCalls, (std::vector<int>{0, 0}));
		EXPECT_EQ(log.Messages("EVENT").size(), 1u);
	}

	TEST_F(InterpreterEntryTest, ASecondStartOfASuspendedEntryEndsAtOnce)
	{
		YieldStateStorage storage(1);
		g_entryTestStorage = &storage;
		g_interpreter.CallCtor(&entryTestBeginsYieldFrame, &ids[2]);
		EXPECT_TRUE(storage.IsActive(0));
		g_interpreter.CallCtor(&entryTestBeginsYieldFrame, &ids[2]);
		EXPECT_EQ(g_entryTestCalls, (std::vector<int>{1, 1}));
		EXPECT_TRUE(storage.IsActive(0));

		storage.Run(0.1f);
		EXPECT_EQ(g_entryTestCalls, (std::vector<int>{1, 1, 2}));
		EXPECT_FALSE(storage.IsActive(0));
		g_entryTestStorage = nullptr;
	}

	TEST_F(InterpreterEntryTest, AYieldFrameTakesItsArgumentsAlongToItsOwnStack)
	{
		LargeYieldStateStorage frames(2);
		g_entryTestStaticStorage = &frames;
		g_entryTestFrameLength = 16;
		EXPECT_TRUE(g_interpreter.CallTrigger(&entryTestBeginsStaticFrame, nullptr, 0.0f, u"Custom(a, b)", std::int32_t(9), 1.5f));
		EXPECT_TRUE(frames.IsActive(1));
		g_entryTestFirstArgument = 0;
		g_entryTestSecondArgument = 0.0f;
		frames.Run(0.1f);
		EXPECT_EQ(g_entryTestFirstArgument, 9);
		EXPECT_EQ(g_entryTestSecondArgument, 1.5f);
		EXPECT_FALSE(frames.IsActive(1));

		// A frame larger than a yield stack: the stack taken for it is not pooled.
		const std::uint32_t pooled = InterpreterTestAccess::YieldStackPoolSize();
		ASSERT_GT(pooled, 0u);
		g_entryTestFrameLength = Interpreter::YIELD_STACK_SIZE + 1;
		EXPECT_THROW(g_interpreter.CallTrigger(&entryTestBeginsStaticFrame, nullptr, 0.0f, u"Custom(a, b)", std::int32_t(9), 1.5f),
			StackOverflowException);
		EXPECT_FALSE(frames.IsActive(1));
		EXPECT_EQ(InterpreterTestAccess::YieldStackPoolSize(), pooled - 1);
		g_entryTestStaticStorage = nullptr;
	}

	TEST(InterpreterStaticSections, TableKeepsItsLargestCapacity)
	{
		const std::uint32_t count = g_interpreter.GetStaticSections().Size();
		g_interpreter.ResizeStaticSections(300);
		EXPECT_EQ(g_interpreter.GetStaticSectionCapacity(), 300u);
		for (std::uint32_t i = 0; i < 300; i++)
			ASSERT_FALSE(g_interpreter.HasStaticSection(i));
		g_interpreter.ResizeStaticSections(10);
		EXPECT_EQ(g_interpreter.GetStaticSectionCapacity(), 300u);
		EXPECT_EQ(g_interpreter.GetStaticSections().Size(), 10u);
		g_interpreter.ResizeStaticSections(count);
	}
}
