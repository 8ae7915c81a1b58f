#include "sdk/System/TextHashMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace vl::sys;

namespace
{
	// Keys of many lengths, the empty key among them, so that erasing them
	// leaves enough dead characters for the key blocks to be compacted.
	std::vector<std::u16string> makeTextMapKeys(std::size_t count)
	{
		std::vector<std::u16string> keys;
		for (std::size_t i = 0; i < count; ++i)
		{
			std::u16string key(i % 90, u'a' + char16_t(i % 26));
			for (std::size_t rest = i + 1; rest > 0; rest /= 10)
				key.push_back(u'0' + char16_t(rest % 10));
			keys.push_back(key);
		}
		keys.push_back(u"");
		return keys;
	}

	struct CountedValue
	{
		static inline int s_live = 0;
		int value = 0;
		CountedValue() { ++s_live; }
		explicit CountedValue(int v) : value(v) { ++s_live; }
		CountedValue(const CountedValue& other) : value(other.value) { ++s_live; }
		CountedValue(CountedValue&& other) noexcept : value(other.value) { ++s_live; }
		CountedValue& operator=(const CountedValue&) = default;
		CountedValue& operator=(CountedValue&&) noexcept = default;
		~CountedValue() { --s_live; }
	};
}

// Random insertions and erasures checked against a node map after every step:
// the erasures shift probe runs back across the end of the slot array, and
// the dead characters of erased keys get compacted away.
TEST(TextHashMap, AgreesWithNodeMapUnderInsertsAndErasures)
{
	const std::vector<std::u16string> keys = makeTextMapKeys(400);
	TextHashMap<char16_t, int> map;
	std::unordered_map<std::u16string, int> expected;
	std::mt19937 random(7);
	for (int step = 0; step < 40000; ++step)
	{
		const std::u16string& key = keys[random() % keys.size()];
		// Phases that mostly insert and phases that mostly erase.
		const bool insert = (step / 4000) % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0;
		if (insert)
		{
			const auto [value, made] = map.TryEmplace(key, step);
			const auto [held, inserted] = expected.try_emplace(key, step);
			ASSERT_EQ(made, inserted) << step;
			ASSERT_EQ(*value, held->second) << step;
		}
		else
			ASSERT_EQ(map.Erase(key), expected.erase(key) == 1) << step;
		ASSERT_EQ(map.Size(), expected.size());
		if (step % 1000 == 0)
			for (const std::u16string& probe : keys)
			{
				const int* found = map.Find(probe);
				const auto held = expected.find(probe);
				ASSERT_EQ(found != nullptr, held != expected.end()) << step;
				ASSERT_EQ(found ? *found : -1, held != expected.end() ? held->second : -1) << step;
			}
	}
}

TEST(TextHashMap, ValuesLiveOnceAndCopiesAreIndependent)
{
	const std::vector<std::u16string> keys = makeTextMapKeys(200);
	{
		TextHashMap<char16_t, CountedValue> map;
		for (std::size_t i = 0; i < keys.size(); ++i)
			map.TryEmplace(keys[i], int(i));

		// A present key leaves the given value where it was.
		auto owned = std::make_unique<int>(5);
		TextHashMap<char16_t, std::unique_ptr<int>> owners;
		owners.TryEmplace(u"Hero", std::make_unique<int>(1));
		EXPECT_FALSE(owners.TryEmplace(u"Hero", std::move(owned)).second);
		ASSERT_TRUE(owned);
		EXPECT_EQ(**owners.Find(u"Hero"), 1);

		TextHashMap<char16_t, CountedValue> copy(map);
		for (std::size_t i = 0; i < keys.size(); i += 2)
			copy.Erase(keys[i]);
		for (std::size_t i = 0; i < keys.size(); ++i)
		{
			ASSERT_NE(map.Find(keys[i]), nullptr);
			EXPECT_EQ(map.Find(keys[i])->value, int(i));
			EXPECT_EQ(copy.Contains(keys[i]), i % 2 == 1);
		}

		TextHashMap<char16_t, CountedValue> moved(std::move(copy));
		EXPECT_TRUE(copy.IsEmpty());
		EXPECT_FALSE(copy.Contains(keys[1]));
		EXPECT_TRUE(copy.TryEmplace(keys[1], 1).second);
		EXPECT_EQ(moved.Size(), keys.size() / 2);

		map.Clear();
		EXPECT_FALSE(map.Contains(keys[0]));
		EXPECT_TRUE(map.TryEmplace(keys[0], 3).second);
	}
	// Every slot's value, used or not, is gone with the tables.
	EXPECT_EQ(CountedValue::s_live, 0);
}

// Keys fill several key blocks, one key is longer than a whole block, and
// erasing most of them compacts the blocks into new ones.
TEST(TextHashMap, KeysAcrossBlocksSurviveCompaction)
{
	std::vector<std::u16string> keys;
	for (int i = 0; i < 6000; ++i)
		keys.push_back(u"Game\\Textures\\Hero_" + std::u16string(std::size_t(i % 50), u'x') + char16_t(u'A' + i % 26) +
			char16_t(u'A' + i / 26 % 26) + char16_t(u'A' + i / 676));
	keys.insert(keys.begin() + 3000, std::u16string(70000, u'L'));
	TextHashMap<char16_t, int> map;
	for (std::size_t i = 0; i < keys.size(); ++i)
		ASSERT_TRUE(map.TryEmplace(keys[i], int(i)).second) << i;
	for (std::size_t i = 0; i < keys.size(); ++i)
		ASSERT_EQ(map.Find(keys[i]) ? *map.Find(keys[i]) : -1, int(i)) << i;

	for (std::size_t i = 0; i < keys.size(); ++i)
		if (i % 7 != 0)
		{
			ASSERT_TRUE(map.Erase(keys[i])) << i;
		}
	EXPECT_EQ(map.Size(), (keys.size() + 6) / 7);
	for (std::size_t i = 0; i < keys.size(); ++i)
		ASSERT_EQ(map.Find(keys[i]) ? *map.Find(keys[i]) : -1, i % 7 == 0 ? int(i) : -1) << i;
	EXPECT_FALSE(map.Contains(std::u16string(69999, u'L')));
}

TEST(TextHashSet, PrehashedAndPlainKeysFindTheSameEntries)
{
	TextHashSet<char16_t> set;
	const HashedText<char16_t> hero(u"Game\\Textures\\Hero");
	set.Prefetch(hero);
	EXPECT_TRUE(set.Insert(hero));
	EXPECT_FALSE(set.Insert(u"Game\\Textures\\Hero"));
	EXPECT_TRUE(set.Contains(u"Game\\Textures\\Hero"));
	EXPECT_FALSE(set.Contains(u"Game\\Textures\\Her"));
	EXPECT_FALSE(set.Contains(u"game\\Textures\\Hero"));
	EXPECT_TRUE(set.Erase(u"Game\\Textures\\Hero"));
	EXPECT_FALSE(set.Contains(hero));
	EXPECT_FALSE(set.Erase(hero));
}
