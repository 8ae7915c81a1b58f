// Generic calls from native code: the script stack prepared from a call
// layout, results handed back (an indirect one read through its pointer and
// destroyed after the callback saw it), and a stack left where it was when
// the call throws or does not fit.

#include "engine/Event/Bytecode/GenericCall.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/StackOverflowException.h"
#include "sdk/System/Pointer.h"

#include <gtest/gtest.h>

#include <cstring>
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
