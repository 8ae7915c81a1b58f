// The shuffles and RandomArrayIndex against the generator's raw outputs, and
// the two index natives that clamp or wrap a value to an array's bounds.

#include "engine/System/Random.h"
#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <string>

namespace vl::event
{
	namespace
	{
		using test::ArrayRoutineState;
		using test::ScriptArray;

		// Uniform in [0, bound] by rejecting outputs of the last incomplete block.
		std::uint32_t referenceShuffleDraw(std::uint32_t bound)
		{
			constexpr std::uint64_t outputs = 1ull << 32;
			const std::uint64_t count = std::uint64_t(bound) + 1;
			const std::uint64_t accepted = outputs - outputs % count;
			for (;;)
			{
				const std::uint32_t value = sys::Random::Next();
				if (value < accepted)
					return static_cast<std::uint32_t>(value % count);
			}
		}

		// The permutation of 0..n-1 that a descending Fisher-Yates pass gives.
		std::vector<std::int32_t> referenceShuffle(std::int32_t count)
		{
			std::vector<std::int32_t> order(count);
			std::iota(order.begin(), order.end(), 0);
			for (std::int32_t last = count - 1; last > 0; --last)
				std::swap(order[last], order[referenceShuffleDraw(static_cast<std::uint32_t>(last))]);
			return order;
		}

		ScriptArray<std::int32_t> countingArray(std::int32_t count, std::uint32_t capacity)
		{
			ScriptArray<std::int32_t> array;
			array.Reserve(capacity);
			for (std::int32_t value = 0; value < count; ++value)
				array.PushBack(value);
			return array;
		}
	}

	TEST(ArrayRandom, ShufflesDrawOncePerPositionFromTheTop)
	{
		ArrayRoutineState run;
		for (std::int32_t count : {0, 1, 2, 3, 7, 40})
		{
			SCOPED_TRACE(count);
			sys::Random::InitSeed(static_cast<std::uint32_t>(1000 + count));
			const std::u16string start = sys::Random::ToString();
			const std::vector<std::int32_t> expected = referenceShuffle(count);
			const std::u16string end = sys::Random::ToString();

			sys::Random::FromString(start);
			auto array = countingArray(count, 64);
			run.PushArray(array);
			ArrayIntrinsicLibrary<std::int32_t>::ShuffleArrayInplace(run.state);
			EXPECT_EQ(test::elementsOf(array), expected);
			EXPECT_EQ(array.Capacity(), 64u);
			EXPECT_EQ(sys::Random::ToString(), end) << "a different number of draws";

			// The copying form draws the same and leaves its source alone.
			sys::Random::FromString(start);
			const auto source = countingArray(count, 64);
			run.PushArray(const_cast<ScriptArray<std::int32_t>&>(source));
			ArrayIntrinsicLibrary<std::int32_t>::ShuffleArray(ArrayLocalTarget{32}, run.state);
			auto* shuffled = reinterpret_cast<ScriptArray<std::int32_t>*>(run.Local(32));
			EXPECT_EQ(test::elementsOf(*shuffled), expected);
			EXPECT_EQ(shuffled->Capacity(), 64u);
			EXPECT_EQ(test::elementsOf(source), test::elementsOf(countingArray(count, 0)));
			EXPECT_EQ(sys::Random::ToString(), end);
			std::destroy_at(shuffled);
		}
	}

	TEST(ArrayRandom, StringsShuffleIntact)
	{
		ArrayRoutineState run;
		sys::Random::InitSeed(77);
		const std::u16string start = sys::Random::ToString();
		const std::vector<std::int32_t> expected = referenceShuffle(6);
		sys::Random::FromString(start);
		std::vector<core::String> texts;
		for (int index = 0; index < 6; ++index)
			texts.emplace_back(std::u16string(u"text number ") + char16_t(u'0' + index) + (index % 2 ? u" kept on the heap" : u""));
		auto strings = test::makeScriptArray(texts, 6);
		run.PushArray(strings);
		ArrayIntrinsicLibrary<core::String>::ShuffleArrayInplace(run.state);
		for (std::size_t index = 0; index < expected.size(); ++index)
			EXPECT_EQ(strings[index], texts[expected[index]]) << index;
	}

	TEST(ArrayRandom, RandomArrayIndexIsReproducible)
	{
		ArrayRoutineState run;
		Stack& stack = run.GetStack();
		const auto draw = [&](std::int32_t size)
		{
			stack.Push(size);
			impl::randomArrayIndex(run.state);
			return stack.Pop<std::int32_t>();
		};
		sys::Random::InitSeed(5);
		const std::u16string start = sys::Random::ToString();
		std::vector<std::int32_t> first;
		for (int index = 0; index < 20; ++index)
			first.push_back(draw(3));
		for (std::int32_t index : first)
			EXPECT_TRUE(index >= 0 && index <= 2) << index;
		sys::Random::FromString(start);
		std::vector<std::int32_t> second;
		for (int index = 0; index < 20; ++index)
			second.push_back(draw(3));
		EXPECT_EQ(first, second);

		// One element draws nothing; size 0 takes one raw output.
		sys::Random::FromString(start);
		EXPECT_EQ(draw(1), 0);
		const std::uint32_t raw = sys::Random::Next();
		sys::Random::FromString(start);
		EXPECT_EQ(static_cast<std::uint32_t>(draw(0)), raw);
		EXPECT_TRUE(run.IsStackEmpty());
	}

	TEST(ArrayRandom, InclusiveDrawBounds)
	{
		sys::Random::InitSeed(9);
		const std::u16string start = sys::Random::ToString();
		EXPECT_EQ(impl::randomIntInclusive(12, 12), 12u);
		EXPECT_EQ(sys::Random::ToString(), start) << "a one-value range draws";
		const std::uint32_t raw = sys::Random::Next();
		sys::Random::FromString(start);
		EXPECT_EQ(impl::randomIntInclusive(5, 4), 5u + raw) << "the full range is one raw output past a";
		for (int index = 0; index < 50; ++index)
		{
			const std::uint32_t value = impl::randomIntInclusive(10, 13);
			EXPECT_TRUE(value >= 10 && value <= 13) << value;
		}
	}

	TEST(ArrayBounds, ClampAndWrapToTheArraySize)
	{
		struct BoundsCase
		{
			std::uint32_t size;
			std::int32_t value;
			std::int32_t wrapped;
			std::int32_t clamped;
		};
		constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
		constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
		const BoundsCase cases[] = {
			{5, 2, 2, 2},
			{5, 4, 4, 4},
			{5, 7, 2, 4},
			{5, 5, 0, 4},
			{5, 9, 4, 4},
			{5, -1, 4, 0},
			{5, -3, 2, 0},
			{5, -5, 0, 0},
			{5, -6, 4, 0},
			{3, lowest, 1, 0},
			{3, highest, 1, 2},
			{1, 0, 0, 0},
			{1, -9, 0, 0},
			{1, 12, 0, 0},
		};
		ArrayRoutineState run;
		Stack& stack = run.GetStack();
		// The natives read only the size, so a Byte array stands for every element type.
		const auto apply = [&](void (*native)(const ExecutionState&), ScriptArray<std::uint8_t>& array, std::int32_t value)
		{
			stack.Push(value);
			run.PushArray(array);
			native(run.state);
			return stack.Pop<std::int32_t>();
		};
		for (const BoundsCase& bounds : cases)
		{
			SCOPED_TRACE(std::to_string(bounds.value) + " in " + std::to_string(bounds.size));
			ScriptArray<std::uint8_t> array;
			array.Resize(bounds.size, 0);
			EXPECT_EQ(apply(&impl::wrapToArrayBounds, array, bounds.value), bounds.wrapped);
			EXPECT_EQ(apply(&impl::clampToArrayBounds, array, bounds.value), bounds.clamped);
		}
		EXPECT_TRUE(run.IsStackEmpty());
	}
}
