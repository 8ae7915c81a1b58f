#include "sdk/System/ArrayView.h"
#include "sdk/System/EnumArray.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Relocatable.h"
#include "sdk/System/SmallMap.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vl::sys;

namespace
{
	std::string errorOf(auto&& action)
	{
		try
		{
			action();
		}
		catch (const std::exception& error)
		{
			return error.what();
		}
		return "";
	}

	// Counts live instances so that leaks and double destruction show.
	struct Tracked
	{
		static inline int s_live = 0;
		int value;
		Tracked(int v = 0) : value(v) { ++s_live; }
		Tracked(const Tracked& other) : value(other.value) { ++s_live; }
		Tracked(Tracked&& other) noexcept : value(other.value) { ++s_live; }
		Tracked& operator=(const Tracked&) = default;
		~Tracked() { --s_live; }
		bool operator==(const Tracked& other) const { return value == other.value; }
	};
}

TEST(StringView, ComparesCharactersAndParsesIntegers)
{
	const char first[] = "abc";
	const std::string second = "abc";
	EXPECT_EQ(StringView(first), StringView(second));
	EXPECT_NE(StringView("ab"), StringView("abc"));
	EXPECT_TRUE(StringView().IsEmpty());
	EXPECT_NE(StringView().Data(), nullptr);

	EXPECT_EQ(StringView("300").ToInteger<signed char>(), 44);
	EXPECT_EQ(StringView("-5").ToInteger<signed char>(), -5);
	EXPECT_EQ(StringView("12ab").ToInteger<int>(), 12);
	EXPECT_EQ(StringView("").ToInteger<int>(), 0);
	EXPECT_EQ(WStringView(u"-2147483648").ToInteger<int>(), -2147483647 - 1);
}

TEST(StringView, SplitsAtSeparators)
{
	const StringView text("Key: Value: More");
	EXPECT_EQ(text.SplitFirst(':').before, "Key");
	EXPECT_EQ(text.SplitFirst(':').after, " Value: More");
	EXPECT_EQ(text.SplitLast(StringView(": ")).after, "More");
	const auto missing = text.SplitFirst('#');
	EXPECT_EQ(missing.before, text);
	EXPECT_TRUE(missing.after.IsEmpty());
}

TEST(Vector, ByteCountedGrowthStopsAt255)
{
	Vector<int, std::uint8_t> vector;
	std::vector<std::uint8_t> capacities;
	for (int i = 0; i < 255; ++i)
	{
		vector.EmplaceBack(i);
		if (capacities.empty() || capacities.back() != vector.Capacity())
			capacities.push_back(vector.Capacity());
	}
	EXPECT_EQ(capacities, (std::vector<std::uint8_t>{1, 2, 4, 8, 16, 32, 64, 128, 255}));
	EXPECT_EQ(vector.Size(), 255);
	EXPECT_EQ(vector[254], 254);
	EXPECT_THROW(vector.EmplaceBack(255), std::length_error);
	EXPECT_EQ(vector.Size(), 255) << "a refused append leaves the vector as it was";
	EXPECT_THROW(vector.Reserve(256), std::length_error);

	Vector<int, std::uint8_t> three;
	for (int i = 0; i < 3; ++i)
		three.EmplaceBack(i);
	EXPECT_EQ(three.Capacity(), 4);
}

TEST(Vector, CheckedAccessNamesIndexAndCount)
{
	Vector<int, std::uint16_t> vector{1, 2, 3};
	EXPECT_EQ(errorOf([&] { vector.At(3); }), "Element at index 3 was out of range (3).");
	EXPECT_EQ(errorOf([&] { ArrayView<int>(vector).At(5); }), "Element at index 5 was out of range (3).");
	EXPECT_EQ(vector.At(2), 3);
}

TEST(Vector, CopyAndMoveAssignmentFollowTheCapacityRules)
{
	Vector<std::string, std::uint8_t> small;
	small.Reserve(2);
	small.EmplaceBack("one long string that lives on the heap");
	small.EmplaceBack("two");
	Vector<std::string, std::uint8_t> large;
	large.Reserve(8);
	large.EmplaceBack("old");
	large = std::move(small);
	EXPECT_EQ(large.Capacity(), 8) << "move keeps the larger own storage";
	ASSERT_EQ(large.Size(), 2);
	EXPECT_EQ(large[0], "one long string that lives on the heap");
	EXPECT_TRUE(small.IsEmpty());
	EXPECT_EQ(small.Capacity(), 0);

	Vector<int, std::uint8_t> sixteen;
	sixteen.Reserve(16);
	sixteen.EmplaceBack(7);
	Vector<int, std::uint8_t> four;
	four.Reserve(4);
	four = sixteen;
	EXPECT_EQ(four.Capacity(), 16);
	EXPECT_EQ(four, sixteen);

	Vector<int, std::uint8_t> taken;
	taken = std::move(sixteen);
	EXPECT_EQ(taken.Capacity(), 16) << "a smaller target takes the source's storage";
	EXPECT_EQ(sixteen.Capacity(), 0);
}

TEST(Vector, InsertEraseAndResizeKeepElementsAlive)
{
	Tracked::s_live = 0;
	{
		Vector<Tracked, std::uint32_t> vector{1, 2, 5};
		vector.Insert(2, Tracked(4));
		vector.Insert(2, Tracked(3));
		vector.Insert(0, Tracked(0));
		vector.Insert(vector.Size(), Tracked(6));
		std::vector<int> values;
		for (const Tracked& t : vector)
			values.push_back(t.value);
		EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

		vector.Erase(1, 2);
		values.clear();
		for (const Tracked& t : vector)
			values.push_back(t.value);
		EXPECT_EQ(values, (std::vector<int>{0, 3, 4, 5, 6}));

		vector.Resize(8, Tracked(9));
		EXPECT_EQ(vector[7].value, 9);
		vector.Resize(2);
		EXPECT_EQ(vector.Size(), 2u);
		EXPECT_EQ(Tracked::s_live, 2);

		Vector<Tracked, std::uint32_t> other{7, 8};
		vector.Insert(1, other);
		EXPECT_EQ(vector[1].value, 7);
		EXPECT_EQ(vector[3].value, 3);

		// Appending an element of the vector itself while it grows.
		Vector<Tracked, std::uint32_t> self{42};
		self.EmplaceBack(self[0]);
		EXPECT_EQ(self[1].value, 42);

		Vector<Tracked, std::uint32_t> empty;
		Vector<Tracked, std::uint32_t> donor{1, 2, 3};
		const Tracked* storage = donor.Data();
		empty.Insert(0, std::move(donor));
		EXPECT_EQ(empty.Data(), storage) << "an empty vector takes the other's storage over";
	}
	EXPECT_EQ(Tracked::s_live, 0);
}

TEST(Vector, AnElementWhoseConstructorThrowsIsNotCounted)
{
	struct Refusing
	{
		Tracked tracked;
		explicit Refusing(bool refuse) : tracked(1)
		{
			if (refuse)
				throw std::runtime_error("refused");
		}
	};
	Tracked::s_live = 0;
	{
		Vector<Refusing, std::uint32_t> vector;
		vector.Reserve(4);
		vector.EmplaceBack(false);
		// With room left and without: neither path keeps the failed element.
		EXPECT_THROW(vector.EmplaceBack(true), std::runtime_error);
		EXPECT_EQ(vector.Size(), 1u);
		vector.EmplaceBack(false);
		vector.EmplaceBack(false);
		vector.EmplaceBack(false);
		EXPECT_THROW(vector.EmplaceBack(true), std::runtime_error);
		EXPECT_EQ(vector.Size(), 4u);
		EXPECT_EQ(Tracked::s_live, 4);
	}
	EXPECT_EQ(Tracked::s_live, 0);
}

TEST(SmallContainers, MapSetAndEnumArray)
{
	SmallMap<std::u16string, int, std::uint8_t> map;
	map.Set(u"a", 1);
	map.Set(u"b", 2);
	map.Set(u"a", 3);
	EXPECT_EQ(map.Size(), 2) << "Set replaces an existing key";
	ASSERT_NE(map.Find(WStringView(u"a")), nullptr);
	EXPECT_EQ(*map.Find(WStringView(u"a")), 3);
	EXPECT_EQ(map.Find(u"zz"), nullptr);
	EXPECT_EQ(map.begin()->first, u"a");

	SmallSet<int, std::uint8_t> set;
	EXPECT_TRUE(set.Insert(3));
	EXPECT_FALSE(set.Insert(3));
	EXPECT_TRUE(set.Insert(1));
	EXPECT_TRUE(set.Erase(3));
	EXPECT_EQ(set.Size(), 1);

	enum class Side { Left, Right, Count };
	EnumArray<int, Side> sides;
	sides[Side::Right] = 4;
	EXPECT_EQ(sides[Side::Left], 0);
	EXPECT_EQ(sides[Side::Right], 4);
}

TEST(SmallContainers, HashMapFindsTextKeysByView)
{
	HashMap<std::u16string, int> map;
	map.emplace(u"Application\\Core", 1);
	const std::u16string stored = u"Application\\Core";
	const auto found = map.find(WStringView(stored.data(), stored.size()));
	ASSERT_NE(found, map.end());
	EXPECT_EQ(found->second, 1);
	EXPECT_EQ(map.find(WStringView(u"Application")), map.end());

	HashSet<std::string> set;
	set.emplace("x");
	EXPECT_TRUE(set.contains(StringView("x")));
}

// A libstdc++ short string points into itself, so it must never count as relocatable.
static_assert(isRelocatable<int>);
static_assert(isRelocatable<Vector<std::string, std::uint8_t>>);
static_assert(!isRelocatable<std::string>);
static_assert(!isRelocatable<std::u16string>);
