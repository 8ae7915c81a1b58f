// Generic calls from native code: the script stack prepared from a call
// layout, results handed back (an indirect one read through its pointer and
// destroyed after the callback saw it), and a stack left where it was when
// the call throws or does not fit.

#include "engine/Core/String.h"
#include "engine/Event/Bytecode/GenericCall.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/StackOverflowException.h"
#include "engine/Event/Runtime/YieldState.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringConversion.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		std::vector<std::string> g_genericCallEvents;

		// Leaves a stand-in callee as generated code leaves its frame: the frame link popped.
		void leaveGenericCallee(ExecutionState* state) noexcept { state->pStack->SetPosition(state->pEntryFrame + 8); }

		// Arguments a and b (Int): result 0 = a + b in its slot, result 1 = a * b behind its pointer.
		bool genericCallSumAndProduct(ExecutionState* state)
		{
			// Frame link, the call's 8-byte slot, then b and a.
			const char* arguments = state->pEntryFrame + 16;
			std::int32_t b;
			std::int32_t a;
			std::memcpy(&b, arguments, 4);
			std::memcpy(&a, arguments + 4, 4);
			char* const resultTop = state->pEntryFrame + 16 + 8 + 16;
			const std::int32_t sum = a + b;
			std::memcpy(resultTop - 4, &sum, 4);
			char* product;
			std::memcpy(&product, resultTop - 12, 8);
			const std::int32_t value = a * b;
			std::memcpy(product, &value, 4);
			g_genericCallEvents.push_back("called with " + std::to_string(a) + ", " + std::to_string(b));
			leaveGenericCallee(state);
			return false;
		}

		bool genericCallFails(ExecutionState* state)
		{
			leaveGenericCallee(state);
			throw sys::Pointer<RuntimeException, void>(new RuntimeException(nullptr, "broken", nullptr));
		}

		void genericCallDestroy(void* value) noexcept
		{
			std::int32_t number;
			std::memcpy(&number, value, 4);
			g_genericCallEvents.push_back("destroyed " + std::to_string(number));
		}

		GenericCallLayout sumAndProductLayout()
		{
			const core::TypeId intType(core::VariableType::Int);
			const core::TypeId types[] = {intType, intType};
			GenericCallLayout layout;
			layout.vArgumentHandlers = makeGenericArgumentHandlers({types, 2});
			layout.argumentSize = 8;
			layout.reservedSize = 16;
			// The product's pointer at 12 points at its room at 16.
			layout.vFixups.PushBack(std::uint64_t(12) << 32 | 16);
			layout.vResults.PushBack({4, intType, false, nullptr});
			layout.vResults.PushBack({12, intType, true, &genericCallDestroy});
			return layout;
		}
	}

	namespace
	{
		// A waiting callee of one Int argument a with the results a * 2 (Int)
		// and a text (String, behind its pointer). Its frame: link, the call's
		// slot, a, then the 44-byte result area.
		constexpr std::int32_t genericYieldResultTop = 8 + 8 + 4 + 44;
		const char16_t* const genericYieldText = u"a text too long to be kept inline";

		CodeEntry g_genericYieldResumePoint = nullptr;
		int g_genericYieldWaits = 0;

		bool genericYieldSuspends(ExecutionState* state)
		{
			YieldState& yieldState = *state->pYieldState;
			yieldState.pResume = g_genericYieldResumePoint;
			yieldState.pThis = state->pThis;
			yieldState.pFrame = state->pFrame;
			yieldState.pEntryFrame = state->pEntryFrame;
			yieldState.pMultiplexState = state->pMultiplexState;
			g_genericCallEvents.push_back("suspended");
			return true;
		}

		bool genericYieldFinishes(ExecutionState* state)
		{
			if (g_genericYieldWaits-- > 0)
			{
				g_genericCallEvents.push_back("waits");
				return true;
			}
			std::int32_t a;
			std::memcpy(&a, state->pEntryFrame + 16, 4);
			char* const resultTop = state->pEntryFrame + genericYieldResultTop;
			const std::int32_t doubled = a * 2;
			std::memcpy(resultTop - 4, &doubled, 4);
			char* text;
			std::memcpy(&text, resultTop - 12, 8);
			new (text) core::String(genericYieldText);
			g_genericCallEvents.push_back("finished");
			leaveGenericCallee(state);
			return false;
		}

		bool genericYieldFails(ExecutionState* state)
		{
			leaveGenericCallee(state);
			throw sys::Pointer<RuntimeException, void>(new RuntimeException(nullptr, "resume failed", nullptr));
		}

		// The stand-in resume points carry no interrupt routine: a state a
		// failed check leaves suspended gives its stack back without one.
		struct GenericYieldStateGuard
		{
			YieldState& state;
			~GenericYieldStateGuard()
			{
				g_interpreter.HandoverYieldStack(state.stack);
				state.pResume = nullptr;
			}
		};

		GenericCallLayout genericYieldLayout()
		{
			const core::TypeId intType(core::VariableType::Int);
			const core::TypeId arguments[] = {intType};
			const core::TypeId results[] = {intType, core::TypeId(core::VariableType::String)};
			return makeGenericCallLayout({arguments, 1}, 4, {results, 2}, true, false);
		}

		// Records each result and whether the yield state held its stack when it arrived.
		struct GenericYieldCollector
		{
			const YieldState& state;

			void operator()(core::ConstVariableView value, std::uint8_t index) const
			{
				std::string text = "result " + std::to_string(index) + " = ";
				if (value.GetTypeId() == core::TypeId(core::VariableType::String))
					text += sys::toUtf8(static_cast<const core::String*>(value.GetData())->ToView());
				else
					text += std::to_string(*static_cast<const std::int32_t*>(value.GetData()));
				g_genericCallEvents.push_back(text + (state.stack ? " [stack held]" : ""));
			}
		};
	}

	TEST(GenericCallTest, YieldingCallSuspendsAndDeliversOnceWhenItEnds)
	{
		g_genericCallEvents.clear();
		g_genericYieldResumePoint = &genericYieldFinishes;
		g_genericYieldWaits = 1;
		const GenericCallLayout layout = genericYieldLayout();
		ASSERT_EQ(layout.reservedSize, 44u);
		const std::int32_t a = 21;
		const void* arguments[] = {&a};
		char* const primary = g_interpreter.GetPrimaryStack().GetPosition();
		YieldState state;
		const GenericYieldStateGuard guard{state};
		const GenericYieldCollector collector{state};
		const GenericResultCallback callback(collector);

		callGenericYieldingInterpreted(&genericYieldSuspends, state, 0.5f, nullptr, arguments, layout, &callback);
		ASSERT_TRUE(state.stack);
		EXPECT_TRUE(isGenericInterpretedState(state));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), primary);
		char* const buffer = state.stack.GetTop();

		resumeGenericInterpreted(state, 0.5f, &callback);
		EXPECT_EQ(g_genericCallEvents, (std::vector<std::string>{"suspended", "waits"}));
		resumeGenericInterpreted(state, 0.5f, &callback);
		// Delivered from the held stack, each result once; the String's destructor frees its heap text.
		EXPECT_EQ(g_genericCallEvents, (std::vector<std::string>{"suspended", "waits", "finished", "result 0 = 42 [stack held]",
											 "result 1 = " + sys::toUtf8(genericYieldText) + " [stack held]"}));
		EXPECT_FALSE(state.stack);
		EXPECT_EQ(state.pResume, nullptr);
		EXPECT_FALSE(isGenericInterpretedState(state));
		Stack reused = g_interpreter.AquireYieldStack();
		EXPECT_EQ(reused.GetTop(), buffer) << "the stack went back to the pool";
		g_interpreter.HandoverYieldStack(reused);

		// A yielding layout whose callee ends at once delivers at once.
		g_genericCallEvents.clear();
		callGenericYieldingInterpreted(&genericYieldFinishes, state, 0.5f, nullptr, arguments, layout, &callback);
		EXPECT_EQ(g_genericCallEvents,
			(std::vector<std::string>{"finished", "result 0 = 42 [stack held]", "result 1 = " + sys::toUtf8(genericYieldText) + " [stack held]"}));
		EXPECT_FALSE(state.stack);

		// A layout that cannot yield is called on the primary stack and leaves the state empty.
		g_genericCallEvents.clear();
		const GenericCallLayout plain = sumAndProductLayout();
		const std::int32_t b = 2;
		const void* pair[] = {&a, &b};
		callGenericYieldingInterpreted(&genericCallSumAndProduct, state, 0.5f, nullptr, pair, plain, &callback);
		EXPECT_EQ(g_genericCallEvents, (std::vector<std::string>{"called with 21, 2", "result 0 = 23", "result 1 = 42",
											 "destroyed 42"}));
		EXPECT_FALSE(state.stack);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), primary);
	}

	TEST(GenericCallTest, FailedYieldingCallsDeliverNothingAndKeepNoStack)
	{
		g_genericCallEvents.clear();
		vl::test::LogCapture log;
		g_genericYieldResumePoint = &genericYieldFails;
		const GenericCallLayout layout = genericYieldLayout();
		const std::int32_t a = 5;
		const void* arguments[] = {&a};
		YieldState state;
		const GenericYieldStateGuard guard{state};
		const GenericYieldCollector collector{state};
		const GenericResultCallback callback(collector);

		callGenericYieldingInterpreted(&genericYieldSuspends, state, 0.5f, nullptr, arguments, layout, &callback);
		char* const buffer = state.stack.GetTop();
		EXPECT_THROW(resumeGenericInterpreted(state, 0.5f, &callback), RuntimeException);
		// Nothing delivered and nothing destroyed: the callee never wrote its results.
		EXPECT_EQ(g_genericCallEvents, std::vector<std::string>{"suspended"});
		EXPECT_FALSE(state.stack);
		EXPECT_EQ(state.pResume, nullptr);
		EXPECT_EQ(log.Messages("EVENT"),
			std::vector<std::string>{"Error: Exception while resuming entry for object '<UNKNOWN>': resume failed<UNKNOWN TRACE>"});
		Stack reused = g_interpreter.AquireYieldStack();
		EXPECT_EQ(reused.GetTop(), buffer);
		g_interpreter.HandoverYieldStack(reused);

		// A start that fails, or a result area too large for a yield stack, keeps no stack either.
		EXPECT_THROW(callGenericYieldingInterpreted(&genericCallFails, state, 0.5f, nullptr, arguments, layout, &callback), RuntimeException);
		EXPECT_FALSE(state.stack);
		GenericCallLayout huge = genericYieldLayout();
		huge.vFixups.Clear();
		huge.reservedSize = Interpreter::YIELD_STACK_SIZE;
		EXPECT_THROW(callGenericYieldingInterpreted(&genericYieldSuspends, state, 0.5f, nullptr, arguments, huge, &callback),
			StackOverflowException);
		EXPECT_FALSE(state.stack);
		EXPECT_EQ(state.pResume, nullptr);
		EXPECT_EQ(g_genericCallEvents, std::vector<std::string>{"suspended"});

		// A callback that throws still has every result destroyed and the stack handed back.
		g_genericYieldResumePoint = &genericYieldFinishes;
		g_genericYieldWaits = 0;
		const auto throwing = [](core::ConstVariableView, std::uint8_t) { throw std::runtime_error("callback failed"); };
		const GenericResultCallback throwingCallback(throwing);
		callGenericYieldingInterpreted(&genericYieldSuspends, state, 0.5f, nullptr, arguments, layout, &throwingCallback);
		EXPECT_THROW(resumeGenericInterpreted(state, 0.5f, &throwingCallback), std::runtime_error);
		EXPECT_FALSE(state.stack);
	}

	TEST(GenericCallTest, ResultsReachTheCallbackAndTheStackIsRestored)
	{
		g_genericCallEvents.clear();
		const GenericCallLayout layout = sumAndProductLayout();
		const std::int32_t a = 6;
		const std::int32_t b = 7;
		const void* arguments[] = {&a, &b};
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		const auto onResult = [](core::ConstVariableView value, std::uint8_t index)
		{
			std::int32_t number;
			std::memcpy(&number, value.GetData(), 4);
			g_genericCallEvents.push_back("result " + std::to_string(index) + " = " + std::to_string(number));
		};
		const GenericResultCallback callback(onResult);
		callGenericInterpreted(&genericCallSumAndProduct, 0.0f, nullptr, arguments, layout, &callback);
		EXPECT_EQ(g_genericCallEvents, (std::vector<std::string>{"called with 6, 7", "result 0 = 13", "result 1 = 42", "destroyed 42"}));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);

		// Without callback the results are still destroyed and their area released.
		g_genericCallEvents.clear();
		callGenericInterpreted(&genericCallSumAndProduct, 0.0f, nullptr, arguments, layout, nullptr);
		EXPECT_EQ(g_genericCallEvents, (std::vector<std::string>{"called with 6, 7", "destroyed 42"}));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);

		// No arguments and no results: the stack only sees the call's own slots.
		g_genericCallEvents.clear();
		callGenericInterpreted(
			[](ExecutionState* state)
			{
				g_genericCallEvents.push_back("empty");
				leaveGenericCallee(state);
				return false;
			},
			0.0f, nullptr, nullptr, GenericCallLayout(), nullptr);
		EXPECT_EQ(g_genericCallEvents, std::vector<std::string>{"empty"});
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
	}

	TEST(GenericCallTest, FailingOrOversizedCallsLeaveTheStackWhereItWas)
	{
		g_genericCallEvents.clear();
		const GenericCallLayout layout = sumAndProductLayout();
		const std::int32_t a = 1;
		const void* arguments[] = {&a, &a};
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_ANY_THROW(callGenericInterpreted(&genericCallFails, 0.0f, nullptr, arguments, layout, nullptr));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		EXPECT_TRUE(g_genericCallEvents.empty());

		GenericCallLayout huge = sumAndProductLayout();
		huge.vFixups.Clear();
		huge.reservedSize = 0x40000000;
		EXPECT_THROW(callGenericInterpreted(&genericCallSumAndProduct, 0.0f, nullptr, arguments, huge, nullptr), StackOverflowException);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		EXPECT_TRUE(g_genericCallEvents.empty());
	}
}
