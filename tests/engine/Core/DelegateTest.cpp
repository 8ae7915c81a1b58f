#include "engine/Core/Delegate.h"
#include "engine/Core/Signal.h"
#include "engine/Core/TypeSupplier.h"
#include "sdk/System/StringView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl::core;

namespace
{
	std::vector<std::string> s_calls;

	void freeA(int) { s_calls.push_back("A"); }
	void freeB(int) { s_calls.push_back("B"); }
	void freeC(int) { s_calls.push_back("C"); }
	void freeD(int) { s_calls.push_back("D"); }
	unsigned int answer() { return 42; }

	struct Listener
	{
		std::string name;
		int received = 0;
		void OnValue(int value)
		{
			received += value;
			s_calls.push_back(name);
		}
		void OnOther(int) {}
	};

	struct Vec2
	{
		int x, y;
	};
}

TEST(Delegate, EmptyBoundAndCallSafe)
{
	Delegate<unsigned int> empty(static_cast<unsigned int (*)()>(nullptr));
	EXPECT_FALSE(empty.IsValid());
	EXPECT_EQ(empty, Delegate<unsigned int>());
	EXPECT_EQ(empty.CallSafe(), 0u);
	EXPECT_FALSE(Delegate<bool>().CallSafe());
	EXPECT_EQ(Delegate<vl::sys::StringView>().CallSafe().Size(), 0u);
	const Vec2 zero = Delegate<Vec2>().CallSafe();
	EXPECT_EQ(zero.x + zero.y, 0);

	Delegate<unsigned int> bound(&answer);
	EXPECT_EQ(bound(), 42u);
	Delegate<unsigned int> moved(std::move(bound));
	EXPECT_TRUE(bound.IsValid());
	EXPECT_EQ(moved, bound);

	moved.Clear();
	EXPECT_EQ(moved.target, nullptr);
	moved |= bound;
	EXPECT_EQ(moved, bound);
	moved -= bound;
	EXPECT_FALSE(moved);
}

TEST(Delegate, EqualityAndOrderFollowBothWords)
{
	Listener first{"first"}, second{"second"};
	Action<int> a(&freeA);
	Delegate<void, int> d(&freeA);
	EXPECT_TRUE(a == d) << "an action and a void delegate from one function are equal";

	Action<int> onFirst = bind<&Listener::OnValue>(&first);
	Action<int> onSecond = bind<&Listener::OnValue>(&second);
	Action<int> otherMember = bind<&Listener::OnOther>(&first);
	EXPECT_NE(onFirst, onSecond);
	EXPECT_NE(onFirst, otherMember);
	EXPECT_EQ(onFirst, Action<int>(bind<&Listener::OnValue>(&first)));

	const Action<int> all[] = {a, onFirst, onSecond, otherMember};
	for (const auto& x : all)
	{
		EXPECT_FALSE(x < x);
		for (const auto& y : all)
		{
			if (!(x == y))
			{
				EXPECT_NE(x < y, y < x);
			}
		}
	}

	onFirst(3);
	EXPECT_EQ(first.received, 3);

	Listener* self = &second;
	Action<int> lambda = [self](int value) { self->OnValue(value * 2); };
	lambda(2);
	EXPECT_EQ(second.received, 4);
}

TEST(Signal, BindsUniqueRemovesAndEmitsInOrder)
{
	s_calls.clear();
	Listener listener{"L"};
	Signal<int> signal;
	signal += bind<&Listener::OnValue>(&listener);
	signal += bind<&Listener::OnValue>(&listener);
	EXPECT_EQ(signal.Size(), 1u);
	signal -= bind<&Listener::OnValue>(&listener);
	EXPECT_TRUE(signal.IsEmpty());

	signal += &freeA;
	signal += &freeB;
	signal += &freeC;
	signal -= &freeB;
	signal -= &freeD;
	signal.Emit(0);
	signal += &freeB;
	signal(0);
	EXPECT_EQ(s_calls, (std::vector<std::string>{"A", "C", "A", "C", "B"}));

	Signal<int> copy(signal);
	s_calls.clear();
	copy.Emit(0);
	EXPECT_EQ(s_calls, (std::vector<std::string>{"A", "C", "B"}));

	Signal<int> target;
	target = std::move(copy);
	EXPECT_TRUE(copy.IsEmpty());
	EXPECT_EQ(copy.begin(), nullptr);
	EXPECT_EQ(target.Size(), 3u);
}

namespace
{
	Signal<int>* s_signal = nullptr;

	void removeB(int)
	{
		s_calls.push_back("A");
		*s_signal -= &freeB;
	}

	void addD(int)
	{
		s_calls.push_back("A");
		*s_signal += &freeD;
	}
}

TEST(Signal, EmitSafeToleratesChangesDuringEmission)
{
	Signal<int> signal;
	s_signal = &signal;

	s_calls.clear();
	signal += &removeB;
	signal += &freeB;
	signal += &freeC;
	signal.EmitSafe(0);
	EXPECT_EQ(s_calls, (std::vector<std::string>{"A", "C"})) << "an action removed during the emission is skipped";

	signal.Clear();
	s_calls.clear();
	signal += &addD;
	signal += &freeB;
	signal += &freeC;
	signal.EmitSafe(0);
	EXPECT_EQ(s_calls, (std::vector<std::string>{"A", "B", "C"})) << "an added action waits for the next emission";
	s_calls.clear();
	signal.EmitSafe(0);
	EXPECT_EQ(s_calls, (std::vector<std::string>{"A", "B", "C", "D"}));

	// Lists longer than the inline snapshot take the heap path.
	std::vector<Listener> many(20);
	Signal<int> large;
	for (Listener& l : many)
		large += bind<&Listener::OnValue>(&l);
	large.EmitSafe(1);
	for (const Listener& l : many)
		EXPECT_EQ(l.received, 1);
}

TEST(TypeSupplier, HandsOutIndicesPerFamilyInOrderOfUse)
{
	struct FamilyA;
	struct FamilyB;
	EXPECT_EQ((TypeSupplier<FamilyA>::GenerateNextTypeId()), 0);
	EXPECT_EQ((TypeSupplier<FamilyA>::GenerateNextTypeId()), 1);
	EXPECT_EQ((TypeSupplier<FamilyB, std::uint32_t>::GenerateNextTypeId()), 0u);
	EXPECT_EQ((TypeSupplier<FamilyA>::GetNumTypes()), 2);
}
