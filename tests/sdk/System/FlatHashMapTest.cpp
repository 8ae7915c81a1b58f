#include "sdk/System/FlatHashMap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <unordered_map>

namespace vl::sys
{
	namespace
	{
		void expectSame(const FlatHashMap<int, std::uintptr_t>& map, const std::unordered_map<int, std::uintptr_t>& reference)
		{
			ASSERT_EQ(map.Size(), reference.size());
			for (const auto& [key, value] : reference)
			{
				const std::uintptr_t* found = map.Find(key);
				ASSERT_NE(found, nullptr) << key;
				EXPECT_EQ(*found, value) << key;
			}
			std::size_t visited = 0;
			for (const auto& slot : map)
			{
				++visited;
				EXPECT_EQ(reference.at(slot.key), slot.value);
			}
			EXPECT_EQ(visited, reference.size());
		}
	}

	// Runs of consecutive keys (as UIDs come), negative keys, the extremes
	// and erasures in the middle of probe runs, checked against the
	// standard map after every step of a long random sequence.
	TEST(FlatHashMapTest, AgreesWithTheStandardMapThroughInsertsAndErasures)
	{
		FlatHashMap<int, std::uintptr_t> map;
		std::unordered_map<int, std::uintptr_t> reference;
		std::mt19937 random(7);
		std::uniform_int_distribution<int> pick(-300, 300);
		const int extremes[] = {INT_MIN, INT_MAX, 0, -1};
		for (int step = 0; step < 20000; ++step)
		{
			const int key = step % 97 == 0 ? extremes[(step / 97) % 4] : pick(random);
			switch (random() % 4)
			{
			case 0:
				EXPECT_EQ(map.Insert(key, step), reference.emplace(key, step).second);
				break;
			case 1:
				map.InsertOrAssign(key, step);
				reference.insert_or_assign(key, step);
				break;
			case 2:
				map[key] += 1;
				reference[key] += 1;
				break;
			default:
				EXPECT_EQ(map.Erase(key), reference.erase(key) == 1);
				break;
			}
			EXPECT_EQ(map.Contains(key), reference.contains(key));
			if (step % 1000 == 0)
				expectSame(map, reference);
		}
		expectSame(map, reference);
	}

	TEST(FlatHashMapTest, ReserveClearAndSetKeepTheirEntries)
	{
		FlatHashMap<int, int> map;
		map.Reserve(1000);
		for (int key = -500; key < 500; ++key)
			map.Insert(key, key * 2);
		EXPECT_EQ(map.Size(), 1000u);
		EXPECT_EQ(*map.Find(-500), -1000);
		map.Clear();
		EXPECT_TRUE(map.IsEmpty());
		EXPECT_EQ(map.Find(3), nullptr);
		EXPECT_TRUE(map.Insert(3, 4));
		EXPECT_EQ(*map.Find(3), 4);

		FlatHashSet<int> set;
		EXPECT_TRUE(set.Insert(INT_MAX));
		EXPECT_FALSE(set.Insert(INT_MAX));
		EXPECT_TRUE(set.Insert(-7));
		int sum = 0;
		set.ForEach([&](int key) { sum += key == INT_MAX ? 1 : key; });
		EXPECT_EQ(sum, -6);
		EXPECT_TRUE(set.Erase(-7));
		EXPECT_FALSE(set.Contains(-7));
		EXPECT_TRUE(set.Contains(INT_MAX));
	}
}
