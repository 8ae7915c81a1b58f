#include "tests/engine/Event/Binding/LinkedUnitTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Core/String.h"
#include "engine/Core/TypeId.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "engine/Event/Runtime/YieldState.h"
#include "sdk/File/FileException.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		const core::TypeId LINKED_INT(core::VariableType::Int);

		// What the stand-in entries saw: the arguments (as many as expected), the object.
		std::vector<const void*> g_linkedCallArguments;
		std::uint8_t g_linkedCallExpected = 0;
		const void* g_linkedCallObject = nullptr;
		int g_linkedCallRuns = 0;

		bool linkedMethodEntry(ExecutionState* state, const void* const* arguments)
		{
			++g_linkedCallRuns;
			g_linkedCallObject = state->pThis;
			g_linkedCallArguments.assign(arguments, arguments + g_linkedCallExpected);
			static const std::int32_t result = 42;
			const auto& onReturn = *static_cast<const RuntimeMethod::OnReturn*>(state->pUserData);
			onReturn(core::ConstVariableView(&result, LINKED_INT), 0);
			return false;
		}

		bool linkedFailingEntry(ExecutionState*, const void* const*) { throw RuntimeException(nullptr, "boom", nullptr); }

		bool linkedTriggerEntry(ExecutionState* state, const void* const* arguments)
		{
			++g_linkedCallRuns;
			g_linkedCallObject = state->pThis;
			g_linkedCallArguments.assign(arguments, arguments + g_linkedCallExpected);
			return true;
		}

		// A waiting method without generated entry, Int a and Float b in, a
		// String and a + 1 (Int) out. Its frame: link, the call's slot, b, a,
		// then the 44-byte result area.
		const char16_t* const g_linkedWaitText = u"waited long enough for a heap block";
		int g_linkedWaitFailures = 0;

		bool linkedWaitResumes(ExecutionState* state)
		{
			if (g_linkedWaitFailures > 0)
			{
				--g_linkedWaitFailures;
				state->pStack->SetPosition(state->pEntryFrame + 8);
				throw sys::Pointer<RuntimeException, void>(new RuntimeException(nullptr, "stuck", nullptr));
			}
			char* const resultTop = state->pEntryFrame + 8 + 8 + 8 + 44;
			std::int32_t a;
			std::memcpy(&a, state->pEntryFrame + 20, 4);
			char* text;
			std::memcpy(&text, resultTop - 8, 8);
			new (text) core::String(g_linkedWaitText);
			const std::int32_t next = a + 1;
			std::memcpy(resultTop - 12, &next, 4);
			state->pStack->SetPosition(state->pEntryFrame + 8);
			return false;
		}

		bool linkedWaitStarts(ExecutionState* state)
		{
			YieldState& yieldState = *state->pYieldState;
			yieldState.pResume = &linkedWaitResumes;
			yieldState.pThis = state->pThis;
			yieldState.pFrame = state->pFrame;
			yieldState.pEntryFrame = state->pEntryFrame;
			return true;
		}

		// A body of two commands for the methods that have one.
		void writeLinkedMethodBody(file::OutFileStream& out)
		{
			vl::test::LinkedUnitSpec unit;
			unit.declarations = {{}};
			unit.commands = {{.id = 1}, {.id = 2}};
			vl::test::writeLinkedUnit(out, unit);
		}

		struct LinkedMethodWorld
		{
			// "Jump" at 0, "Hide" at 4; the pool's types are Int, Float.
			vl::test::LinkedRecordPool names{u"JumpHide"};
			std::string bytes;

			RuntimeMethod Read(const vl::test::LinkedMethodSpec& spec, bool debug = false)
			{
				bytes = vl::test::writtenLinkedRecord(debug, [&](file::OutFileStream& out) { vl::test::writeLinkedMethod(out, spec, writeLinkedMethodBody); });
				file::InFileStream stream(bytes, debug);
				InstanceDeserializationContext reader(stream, names.pool);
				return RuntimeMethod(reader);
			}

			RuntimeMethod ReadJump(bool invokable)
			{
				return Read({.nameLength = 4,
					.invokable = invokable,
					.argumentCount = 2,
					.hasBody = true,
					.addresses = {{0, {"LinkedJump", false}}, {7, {"LinkedJumpData", true}}},
					.entryNode = 1});
			}
		};
	}

	TEST(RuntimeMethodTest, ReadsTheRecordWithItsBodyAndVariants)
	{
		for (const bool debug : {false, true})
		{
			LinkedMethodWorld world;
			const RuntimeMethod jump = world.Read({.nameLength = 4, .methodType = 1, .virtualSlot = 2, .argumentCount = 2, .hasBody = true,
				.addresses = {{0, {"LinkedJump", false}}, {7, {"LinkedJumpData", true}}}, .entryNode = 1}, debug);
			EXPECT_EQ(jump.GetObjectName(), sys::WStringView(u"Jump"));
			EXPECT_EQ(jump.GetMethodType(), 1);
			EXPECT_EQ(jump.GetVirtualSlot(), 2);
			EXPECT_EQ(jump.GetArgumentSize(), 8u);
			ASSERT_EQ(jump.GetAttributes().Size(), 2);
			EXPECT_EQ(jump.GetAttributes()[1], core::TypeId(core::VariableType::Float));
			EXPECT_EQ(jump.GetReturns().Size(), 1);
			ASSERT_NE(jump.GetBody(), nullptr);
			EXPECT_EQ(jump.GetEntryNode(), &jump.GetBody()->GetCommand(1));
			EXPECT_EQ(jump.GetAllAddresses().size(), 2u);
			EXPECT_EQ(jump.GetCallAddress(nullptr).GetAddress().GetAdressName(), sys::StringView("LinkedJump"));
			EXPECT_TRUE(jump.GetCallAddress(std::uint64_t(7)).IsYielding());
			EXPECT_THROW((void)jump.GetCallAddress(std::uint64_t(8)), std::out_of_range);
		}
		LinkedMethodWorld world;
		EXPECT_EQ(world.Read({.nameLength = 4, .hasBody = true, .entryNode = 0xFFFFFFFFu}).GetEntryNode(), nullptr);
		EXPECT_EQ(world.Read({.nameLength = 4}).GetBody(), nullptr);
		// Damaged runs and indices are refused.
		EXPECT_THROW(world.Read({.nameLength = 4, .hasBody = true, .entryNode = 2}), file::FileException);
		EXPECT_THROW(world.Read({.nameLength = 4, .argumentCount = 2, .argumentStart = 1}), file::FileException);
		EXPECT_THROW(world.Read({.nameLength = 9}), VLRuntimeError);
	}

	TEST(RuntimeMethodTest, NativeCallsRunTheGenericEntry)
	{
		LinkedMethodWorld world;
		RuntimeMethod jump = world.ReadJump(true);
		jump.Link(&linkedMethodEntry);
		const std::int32_t first = 3;
		const float second = 0.5f;
		std::vector<std::pair<std::int32_t, std::uint8_t>> returned;
		const auto collect = [&](core::ConstVariableView value, std::uint8_t index)
		{ returned.emplace_back(*static_cast<const std::int32_t*>(value.GetData()), index); };

		// The pointer form passes the pointers, the view form the views' data, in order; a static call has no object.
		g_linkedCallExpected = 2;
		void* const pointers[] = {const_cast<std::int32_t*>(&first), const_cast<float*>(&second)};
		jump.CallDirect(nullptr, 0.1f, sys::ArrayView<void* const, std::uint8_t>(pointers, 2), collect);
		EXPECT_EQ(g_linkedCallArguments, (std::vector<const void*>{&first, &second}));
		EXPECT_EQ(g_linkedCallObject, nullptr);
		const core::ConstVariableView views[] = {core::ConstVariableView(&second, core::TypeId(core::VariableType::Float)),
			core::ConstVariableView(&first, LINKED_INT)};
		jump.CallDirect(nullptr, 0.1f, sys::ArrayView<const core::ConstVariableView, std::uint8_t>(views, 2), collect);
		EXPECT_EQ(g_linkedCallArguments, (std::vector<const void*>{&second, &first}));
		EXPECT_EQ(returned, (std::vector<std::pair<std::int32_t, std::uint8_t>>{{42, 0}, {42, 0}}));

		// A default variant that does not yield completes at once and leaves the state empty.
		YieldState state;
		jump.ExecuteDirect(state, nullptr, 0.1f, sys::ArrayView<void* const, std::uint8_t>(pointers, 2), collect);
		EXPECT_EQ(returned.size(), 3u);
		EXPECT_EQ(state.pResume, nullptr);
	}

	TEST(RuntimeMethodTest, RefusedAndFailingCalls)
	{
		LinkedMethodWorld world;
		const auto ignore = [](core::ConstVariableView, std::uint8_t) {};
		g_linkedCallRuns = 0;
		g_linkedCallExpected = 0;

		RuntimeMethod hidden = world.ReadJump(false);
		hidden.Link(&linkedMethodEntry);
		YieldState state;
		for (const auto& call : {std::function<void()>([&] { hidden.CallDirect(nullptr, 0.0f, sys::ArrayView<void* const, std::uint8_t>(), ignore); }),
				 std::function<void()>([&] { hidden.ExecuteDirect(state, nullptr, 0.0f, sys::ArrayView<void* const, std::uint8_t>(), ignore); })})
		{
			try
			{
				call();
				ADD_FAILURE() << "an uninvokable method ran";
			}
			catch (const VLRuntimeError& error)
			{
				EXPECT_STREQ(error.what(), "Cannot dynamically invoke method 'Jump' as it is not marked [Invokable].");
			}
		}
		// Without generated code the entry is null.
		const RuntimeMethod unlinked = world.ReadJump(true);
		EXPECT_THROW(unlinked.CallDirect(nullptr, 0.0f, sys::ArrayView<void* const, std::uint8_t>(), ignore), VLRuntimeError);
		EXPECT_EQ(g_linkedCallRuns, 0);

		// A script error is logged and reaches the caller unchanged.
		RuntimeMethod failing = world.ReadJump(true);
		failing.Link(&linkedFailingEntry);
		vl::test::LogCapture log;
		try
		{
			failing.CallDirect(nullptr, 0.0f, sys::ArrayView<void* const, std::uint8_t>(), ignore);
			ADD_FAILURE() << "the script error was lost";
		}
		catch (const RuntimeException& error)
		{
			EXPECT_STREQ(error.what(), "boom");
		}
		EXPECT_EQ(log.Messages("EVENT"), std::vector<std::string>{"Error: Exception while calling bind-method 'Jump': boom"});
	}

	TEST(RuntimeMethodTest, WaitingMethodWithoutGeneratedEntryIsResumedUntilItDelivers)
	{
		LinkedMethodWorld world;
		// Types 2 and 3: the results String, Int.
		world.names.pool.vTypes.EmplaceBack(core::TypeId(core::VariableType::String));
		world.names.pool.vTypes.EmplaceBack(LINKED_INT);
		RuntimeMethod wait = world.Read({.nameLength = 4, .invokable = true, .argumentCount = 2, .returnCount = 2, .returnStart = 2,
			.hasBody = true, .addresses = {{0, {"LinkedWait", true}}}, .entryNode = 1});
		wait.GetCallAddress(std::uint64_t(0)).GetAddress().SetAddress(reinterpret_cast<const char*>(&linkedWaitStarts));
		wait.Link(nullptr);
		ASSERT_NE(wait.GetGenericCallable(), nullptr);

		std::vector<std::string> returned;
		const auto collect = [&](core::ConstVariableView value, std::uint8_t index)
		{
			if (value.GetTypeId() == core::TypeId(core::VariableType::String))
				returned.push_back(std::to_string(index) + ": " + sys::toUtf8(static_cast<const core::String*>(value.GetData())->ToView()));
			else
				returned.push_back(std::to_string(index) + ": " + std::to_string(*static_cast<const std::int32_t*>(value.GetData())));
		};
		const std::int32_t a = 9;
		const float b = 0.5f;
		void* const pointers[] = {const_cast<std::int32_t*>(&a), const_cast<float*>(&b)};
		YieldState state;

		wait.ExecuteDirect(state, nullptr, 0.1f, sys::ArrayView<void* const, std::uint8_t>(pointers, 2), collect);
		EXPECT_TRUE(returned.empty());
		ASSERT_TRUE(state.stack);
		RuntimeMethod::ResumeDirect(state, 0.1f, collect);
		EXPECT_EQ(returned, (std::vector<std::string>{"0: " + sys::toUtf8(g_linkedWaitText), "1: 10"}));
		EXPECT_FALSE(state.stack);
		EXPECT_EQ(state.pResume, nullptr);

		// A resume that fails is logged once, delivers nothing and keeps no stack.
		vl::test::LogCapture log;
		returned.clear();
		g_linkedWaitFailures = 1;
		wait.ExecuteDirect(state, nullptr, 0.1f, sys::ArrayView<void* const, std::uint8_t>(pointers, 2), collect);
		EXPECT_THROW(RuntimeMethod::ResumeDirect(state, 0.1f, collect), RuntimeException);
		EXPECT_TRUE(returned.empty());
		EXPECT_FALSE(state.stack);
		EXPECT_EQ(state.pResume, nullptr);
		EXPECT_EQ(log.Messages("EVENT"),
			std::vector<std::string>{"Error: Exception while resuming entry for object '<UNKNOWN>': stuck<UNKNOWN TRACE>"});
	}

	TEST(RuntimeCustomTriggerTest, ReadsAndStartsInvokableTriggers)
	{
		vl::test::LinkedRecordPool names(u"TickSpin");
		const StaticSectionID section(5, u"Game");
		std::string bytes;
		const auto read = [&](const vl::test::LinkedTriggerSpec& spec)
		{
			bytes = vl::test::writtenLinkedRecord(true, [&](file::OutFileStream& out) { vl::test::writeLinkedTrigger(out, spec); });
			file::InFileStream stream(bytes, true);
			InstanceDeserializationContext reader(stream, names.pool);
			return RuntimeCustomTrigger(reader, section);
		};
		RuntimeCustomTrigger tick = read({.nameLength = 4, .entryName = "LinkedTick", .location = 3, .invokable = true, .parameterCount = 2,
			.finalizerName = "LinkedTickFinalizer"});
		EXPECT_EQ(tick.GetEntrySlot(), 3);
		EXPECT_THROW((void)tick.GetStaticLocation(), std::bad_variant_access);
		EXPECT_EQ(tick.GetAttributes().Size(), 2);
		ASSERT_NE(tick.GetFinalizerAddress(), nullptr);
		EXPECT_EQ(tick.GetFinalizerAddress()->GetAdressName(), sys::StringView("LinkedTickFinalizer"));
		const RuntimeCustomTrigger spin = read({.isStatic = true, .nameLength = 4, .nameStart = 4, .entryName = "LinkedSpin",
			.symbol = u"Game.Spin", .location = 12});
		EXPECT_EQ(spin.GetStaticLocation().GetOffset(), 12u);
		EXPECT_EQ(&spin.GetStaticLocation().GetSection(), &section);
		EXPECT_THROW((void)spin.GetEntrySlot(), std::bad_variant_access);

		try
		{
			spin.CallDirect(nullptr, 0.0f, sys::ArrayView<void* const, std::uint8_t>());
			ADD_FAILURE() << "an uninvokable trigger ran";
		}
		catch (const VLRuntimeError& error)
		{
			EXPECT_STREQ(error.what(), "Cannot dynamically invoke custom-trigger 'Spin' as it is not marked [Invokable].");
		}
		EXPECT_THROW(tick.CallDirect(nullptr, 0.0f, sys::ArrayView<void* const, std::uint8_t>()), VLRuntimeError);

		tick.Link(&linkedTriggerEntry);
		const std::int32_t first = 1;
		const std::int32_t second = 2;
		const core::ConstVariableView views[] = {core::ConstVariableView(&second, LINKED_INT), core::ConstVariableView(&first, LINKED_INT)};
		g_linkedCallExpected = 2;
		EXPECT_TRUE(tick.CallDirect(nullptr, 0.0f, sys::ArrayView<const core::ConstVariableView, std::uint8_t>(views, 2)));
		EXPECT_EQ(g_linkedCallArguments, (std::vector<const void*>{&second, &first}));
	}
}
