#include "engine/System/Function.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using vl::sys::Function;

namespace
{
	int twice(int value) { return 2 * value; }

	// Counts live copies, to see that a function releases exactly what it took.
	struct Tracked
	{
		static inline int s_alive = 0;
		std::string text = "heap-held because it is not trivially copyable";
		Tracked() { ++s_alive; }
		Tracked(const Tracked& other) : text(other.text) { ++s_alive; }
		Tracked(Tracked&& other) noexcept : text(std::move(other.text)) { ++s_alive; }
		~Tracked() { --s_alive; }
		int operator()(int value) const { return value + static_cast<int>(text.size()); }
	};
}

TEST(FunctionTest, CallsPlainFunctionsAndCallableObjects)
{
	Function<int(int)> plain(&twice);
	EXPECT_EQ(plain(21), 42);

	const int offset = 5;
	Function<int(int)> small = [offset](int value) { return value + offset; };
	EXPECT_EQ(small.Call(1), 6);

	auto owned = std::make_unique<int>(7);
	Function<int(int)> moveOnly = [owned = std::move(owned)](int value) { return value * *owned; };
	EXPECT_EQ(moveOnly(3), 21);

	// A callable that changes its own state keeps the change between calls.
	Function<int()> counter = [count = 0]() mutable { return ++count; };
	counter();
	EXPECT_EQ(counter(), 2);
}

TEST(FunctionTest, EmptyFunctionIsInvalidAndCallSafeYieldsDefault)
{
	Function<int(int)> empty;
	Function<int(int)> fromNull(nullptr);
	Function<int(int)> fromNullFunction(static_cast<int (*)(int)>(nullptr));
	for (const Function<int(int)>* function : {&empty, &fromNull, &fromNullFunction})
	{
		EXPECT_FALSE(function->IsValid());
		EXPECT_FALSE(static_cast<bool>(*function));
		EXPECT_EQ(function->CallSafe(3), 0);
	}
	Function<int(int)> plain(&twice);
	EXPECT_TRUE(plain.IsValid());
	EXPECT_EQ(plain.CallSafe(3), 6);
}

TEST(FunctionTest, MoveHandsOverAndReleasesExactlyOnce)
{
	Tracked::s_alive = 0;
	{
		Function<int(int)> first = Tracked();
		ASSERT_EQ(Tracked::s_alive, 1);
		const int expected = Tracked()(1);

		Function<int(int)> second(std::move(first));
		EXPECT_FALSE(first.IsValid());
		EXPECT_EQ(second(1), expected);
		EXPECT_EQ(Tracked::s_alive, 1);

		// Assignment releases the target's own callable first.
		Function<int(int)> third = Tracked();
		EXPECT_EQ(Tracked::s_alive, 2);
		third = std::move(second);
		EXPECT_EQ(Tracked::s_alive, 1);
		EXPECT_FALSE(second.IsValid());
		EXPECT_EQ(third(1), expected);

		third.Clear();
		EXPECT_FALSE(third.IsValid());
		EXPECT_EQ(Tracked::s_alive, 0);
		third = Tracked();
	}
	EXPECT_EQ(Tracked::s_alive, 0);
}
