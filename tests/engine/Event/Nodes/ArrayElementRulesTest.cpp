// How array routines read and compare their element arguments, and the
// errors they raise: each leaves the array as it was.

#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace vl::event
{
	namespace
	{
		using test::ArrayRoutineState;
		using test::ScriptArray;

		using IntArrays = ArrayIntrinsicLibrary<std::int32_t>;
		using FloatArrays = ArrayIntrinsicLibrary<float>;
		using BoolArrays = ArrayIntrinsicLibrary<bool>;
		using ByteArrays = ArrayIntrinsicLibrary<std::uint8_t>;
		using StringArrays = ArrayIntrinsicLibrary<core::String>;

		constexpr float ruleNaN = std::numeric_limits<float>::quiet_NaN();

		// The bytes a bool array holds.
		std::vector<std::uint8_t> storedBoolBytes(const ScriptArray<bool>& array)
		{
			std::vector<std::uint8_t> bytes(array.Size());
			std::memcpy(bytes.data(), array.Data(), array.Size());
			return bytes;
		}
	}

	TEST(ArrayElementRules, EqualityAndArgumentFormsOfEachType)
	{
		ArrayRoutineState run;
		Stack& stack = run.GetStack();
		const ArrayLocalTarget inserted{16};
		const auto insertedResult = [&] { return *reinterpret_cast<const bool*>(run.Local(16)); };

		// NaN equals nothing, not even the NaN stored; -0 finds +0.
		auto floats = test::makeScriptArray<float>({ruleNaN, 0.0f}, 2);
		run.PushArray(floats);
		stack.Push(ruleNaN);
		FloatArrays::ContainsIndex(run.state);
		EXPECT_EQ(stack.Pop<std::int32_t>(), -1);
		run.PushArray(floats);
		stack.Push(-0.0f);
		FloatArrays::ContainsIndex(run.state);
		EXPECT_EQ(stack.Pop<std::int32_t>(), 1);
		run.PushArray(floats);
		stack.Push(-0.0f);
		FloatArrays::AppendElementUnique<ArrayLocalTarget, true>(inserted, run.state);
		EXPECT_FALSE(insertedResult());
		run.PushArray(floats);
		stack.Push(ruleNaN);
		FloatArrays::AppendElementUnique<ArrayLocalTarget, true>(inserted, run.state);
		EXPECT_TRUE(insertedResult());
		run.PushArray(floats);
		stack.Push(ruleNaN);
		FloatArrays::RemoveFirstElement(run.state);
		EXPECT_EQ(floats.Size(), 3u);
		run.PushArray(floats);
		stack.Push(-0.0f);
		FloatArrays::RemoveFirstElement(run.state);
		ASSERT_EQ(floats.Size(), 2u);
		EXPECT_TRUE(std::isnan(floats[0]) && std::isnan(floats[1]));

		// A bool word of 7 is true, stored as the byte 1.
		auto bools = test::makeScriptArray<bool>({true}, 1);
		run.PushArray(bools);
		stack.Push<std::uint32_t>(7);
		BoolArrays::ContainsValid(run.state);
		EXPECT_EQ(stack.Pop<std::uint32_t>(), 1u);
		run.PushArray(bools);
		stack.Push<std::uint32_t>(7);
		BoolArrays::AppendElementUnique<ArrayLocalTarget, true>(inserted, run.state);
		EXPECT_FALSE(insertedResult());
		run.PushArray(bools);
		stack.Push<std::uint32_t>(7);
		BoolArrays::AppendElement(run.state);
		run.PushArray(bools);
		stack.Push<std::uint32_t>(4);
		stack.Push<std::uint32_t>(0x100);
		BoolArrays::ResizeArray(run.state);
		EXPECT_EQ(storedBoolBytes(bools), (std::vector<std::uint8_t>{1, 1, 1, 1}));

		// A byte word counts with its low byte.
		auto bytes = test::makeScriptArray<std::uint8_t>({7}, 1);
		run.PushArray(bytes);
		stack.Push<std::uint32_t>(3);
		stack.Push<std::uint32_t>(0x1FF);
		ByteArrays::ResizeArray(run.state);
		run.PushArray(bytes);
		stack.Push<std::uint32_t>(0x1FE);
		ByteArrays::AppendElement(run.state);
		EXPECT_EQ(test::elementsOf(bytes), (std::vector<std::uint8_t>{7, 0xFF, 0xFF, 0xFE}));
		run.PushArray(bytes);
		stack.Push<std::uint32_t>(0x307);
		ByteArrays::ContainsIndex(run.state);
		EXPECT_EQ(stack.Pop<std::int32_t>(), 0);

		// Strings compare case-sensitively.
		auto strings = test::makeScriptArray<core::String>({u"A", u"a"}, 2);
		const core::String lower(u"a");
		run.PushArray(strings);
		stack.Push(&lower);
		StringArrays::ContainsFull(run.state);
		EXPECT_EQ(stack.Pop<std::int32_t>(), 1);
		EXPECT_EQ(stack.Pop<std::uint32_t>(), 1u);
		auto upperOnly = test::makeScriptArray<core::String>({u"A"}, 1);
		run.PushArray(upperOnly);
		stack.Push(&lower);
		StringArrays::AppendElementUnique<ArrayNoTarget, false>(ArrayNoTarget{}, run.state);
		EXPECT_EQ(test::elementsOf(upperOnly), (std::vector<core::String>{u"A", u"a"}));
		EXPECT_TRUE(run.IsStackEmpty());
	}

	TEST(ArrayElementRules, ElementArgumentsTakenFromTheArrayItself)
	{
		ArrayRoutineState run;
		Stack& stack = run.GetStack();
		// Growing moves the strings; the fill and the appended copy were read from the old storage.
		auto strings = test::makeScriptArray<core::String>({u"first text on the heap", u"b"}, 2);
		run.PushArray(strings);
		stack.Push(&strings[0]);
		StringArrays::AppendElement(run.state);
		run.PushArray(strings);
		stack.Push<std::uint32_t>(6);
		stack.Push(&strings[0]);
		StringArrays::ResizeArray(run.state);
		EXPECT_EQ(strings.Size(), 6u);
		for (std::uint32_t index : {0u, 2u, 3u, 4u, 5u})
			EXPECT_EQ(strings[index], core::String(u"first text on the heap")) << index;

		// Building into the array that holds the arguments.
		stack.Push(&strings[1]);
		stack.Push(&strings[0]);
		run.PushArray(strings);
		StringArrays::MakeArray<ArrayIndirectTarget, false>(2, ArrayIndirectTarget{0}, run.state);
		EXPECT_EQ(test::elementsOf(strings), (std::vector<core::String>{u"b", u"first text on the heap"}));
		EXPECT_EQ(strings.Capacity(), 6u);
		EXPECT_TRUE(run.IsStackEmpty());
	}

	TEST(ArrayElementRules, ErrorsLeaveTheArrayUnchanged)
	{
		struct ErrorCase
		{
			const char* name;
			std::vector<std::int32_t> array;
			std::function<void(ArrayRoutineState&, ScriptArray<std::int32_t>&)> run;
			const std::type_info& type;
			const char* message;
		};
		const ArrayLocalTarget result{16};
		const auto runIndexNative = [](void (*native)(const ExecutionState&), std::int32_t value)
		{
			return [native, value](ArrayRoutineState& run, ScriptArray<std::int32_t>& array)
			{
				run.GetStack().Push(value);
				run.PushArray(array);
				native(run.state);
			};
		};
		const ErrorCase cases[] = {
			{"pop of an empty array", {}, [&](ArrayRoutineState& run, ScriptArray<std::int32_t>& array)
			 {
				 run.PushArray(array);
				 IntArrays::PopElement<ArrayNoTarget, false>(ArrayNoTarget{}, run.state);
			 },
			 typeid(VLRuntimeError), "Array is empty."},
			{"remove at the count", {4, 5, 6}, [&](ArrayRoutineState& run, ScriptArray<std::int32_t>& array)
			 {
				 run.PushArray(array);
				 run.GetStack().Push(3);
				 IntArrays::RemoveIndex<ArrayLocalTarget, true>(result, run.state);
			 },
			 typeid(std::out_of_range), "Element at index 3 was out of range (3)."},
			{"remove at -1", {4, 5, 6}, [&](ArrayRoutineState& run, ScriptArray<std::int32_t>& array)
			 {
				 run.PushArray(array);
				 run.GetStack().Push(-1);
				 IntArrays::RemoveIndex<ArrayLocalTarget, true>(result, run.state);
			 },
			 typeid(std::out_of_range), "Element at index 4294967295 was out of range (3)."},
			{"clamp on an empty array", {}, runIndexNative(&impl::clampToArrayBounds, 2), typeid(std::out_of_range),
			 "ClampToArrayBounds called on empty array."},
			{"wrap on an empty array", {}, runIndexNative(&impl::wrapToArrayBounds, 2), typeid(std::out_of_range),
			 "WrapToArrayBounds called on empty array."},
			{"negative size", {4}, [](ArrayRoutineState& run, ScriptArray<std::int32_t>& array)
			 {
				 run.PushArray(array);
				 run.GetStack().Push(-1);
				 run.GetStack().Push(9);
				 IntArrays::ResizeArray(run.state);
			 },
			 typeid(VLRuntimeError), "ResizeArray called with negative size -1."},
			{"negative capacity", {4}, [](ArrayRoutineState& run, ScriptArray<std::int32_t>& array)
			 {
				 run.PushArray(array);
				 run.GetStack().Push(std::numeric_limits<std::int32_t>::min());
				 IntArrays::ReserveArray(run.state);
			 },
			 typeid(VLRuntimeError), "ReserveArray called with negative capacity -2147483648."},
		};
		for (const ErrorCase& error : cases)
		{
			SCOPED_TRACE(error.name);
			ArrayRoutineState run;
			auto array = test::makeScriptArray(error.array, 4);
			try
			{
				error.run(run, array);
				ADD_FAILURE() << "no error";
			}
			catch (const std::exception& thrown)
			{
				EXPECT_EQ(typeid(thrown), error.type) << typeid(thrown).name();
				EXPECT_STREQ(thrown.what(), error.message);
			}
			EXPECT_EQ(test::elementsOf(array), error.array);
			EXPECT_EQ(array.Capacity(), 4u);
		}
	}
}
