#include "engine/System/Random.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/System/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::sys
{
	namespace
	{
		// The published MT19937 sequence for seed 5489.
		constexpr std::uint32_t kFirstDraws[] = {3499211612u, 581869302u, 3890346734u, 3586334585u};
		constexpr std::uint32_t kDraw10000 = 4123659995u;

		std::vector<std::string> splitWords(const std::string& text)
		{
			std::vector<std::string> words;
			std::istringstream stream(text);
			for (std::string word; stream >> word;)
				words.push_back(word);
			return words;
		}
	}

	TEST(RandomTest, SeedGivesThePublishedSequence)
	{
		Random::InitSeed(5489);
		for (std::uint32_t expected : kFirstDraws)
			EXPECT_EQ(Random::Next(), expected);
		for (int i = 4; i < 9999; ++i)
			Random::Next();
		EXPECT_EQ(Random::Next(), kDraw10000);
	}

	TEST(RandomTest, DerivationsFollowTheFixedRules)
	{
		// Each case reseeds, so the first draw is 3499211612 and the second 581869302.
		Random::InitSeed(5489);
		EXPECT_EQ(Random::Int(0, 9), 2);
		Random::InitSeed(5489);
		// min above max: the count wraps, the first draw is accepted and added with wrap-around.
		EXPECT_EQ(Random::Int(5, 2), std::int32_t(std::uint32_t(5) + 3499211612u));
		Random::InitSeed(5489);
		EXPECT_EQ(Random::Int(INT_MIN, INT_MAX), std::int32_t(std::uint32_t(INT_MIN) + 3499211612u));
		Random::InitSeed(5489);
		EXPECT_EQ(Random::Range<std::uint64_t>(0, UINT64_MAX), (std::uint64_t(3499211612u) << 32) | 581869302u);
		Random::InitSeed(5489);
		EXPECT_FALSE(Random::Boolean());
		Random::InitSeed(5489);
		// The draw rounds to the float 3499211520, so u is 3499211520 / 2^32.
		EXPECT_EQ(Random::Float(0.0f, 1.0f), 3499211520.0f * 0x1p-32f);
		Random::InitSeed(5489);
		EXPECT_FALSE(Random::Chance(0.81f));
		Random::InitSeed(5489);
		EXPECT_TRUE(Random::Chance(0.82f));
	}

	TEST(RandomTest, EveryDerivationTakesItsNumberOfDraws)
	{
		// A single-valued range still takes its draw, so replays stay in step.
		Random::InitSeed(5489);
		EXPECT_EQ(Random::Int(3, 3), 3);
		EXPECT_EQ(Random::Float(2.0f, 2.0f), 2.0f);
		EXPECT_TRUE(Random::Chance(1.0f));
		EXPECT_EQ(Random::Next(), kFirstDraws[3]);
	}

	TEST(RandomTest, RangesAndChancesStayInside)
	{
		Random::InitSeed(1234);
		int ones = 0;
		for (int i = 0; i < 4000; ++i)
		{
			const std::int32_t value = Random::Int(0, 1);
			ASSERT_TRUE(value == 0 || value == 1);
			ones += value;
			const std::int32_t wrapped = Random::Int(5, 2);
			ASSERT_TRUE(wrapped >= 5 || wrapped <= 2) << wrapped;
			ASSERT_FALSE(Random::Chance(-0.1f));
			ASSERT_TRUE(Random::Chance(1.0f));
			const float value2 = Random::Float(-2.0f, 3.0f);
			ASSERT_TRUE(value2 >= -2.0f && value2 <= 3.0f) << value2;
		}
		EXPECT_GT(ones, 1800);
		EXPECT_LT(ones, 2200);
	}

	TEST(RandomTest, StringsHoldPrintableUnitsUpToDel)
	{
		EXPECT_TRUE(Random::String(0).empty());
		const std::string narrow = Random::StringA(5);
		EXPECT_EQ(narrow.size(), 5u);
		const std::u16string wide = Random::String(2000);
		ASSERT_EQ(wide.size(), 2000u);
		bool sawSpace = false;
		bool sawDel = false;
		for (char16_t unit : wide)
		{
			ASSERT_GE(unit, 32);
			ASSERT_LE(unit, 127);
			sawSpace = sawSpace || unit == 32;
			sawDel = sawDel || unit == 127;
		}
		EXPECT_TRUE(sawSpace && sawDel);
		for (char ch : narrow)
			EXPECT_TRUE(ch >= 32 && ch <= 127);
	}

	TEST(RandomTest, TextFormHoldsTheStateWordsOldestFirst)
	{
		Random::InitSeed(5489);
		const std::string text = narrowString(Random::ToString());
		const std::vector<std::string> words = splitWords(text);
		ASSERT_EQ(words.size(), 624u);
		EXPECT_EQ(words.front(), "5489");
		// Single spaces, nothing at either end.
		EXPECT_EQ(text.find("  "), std::string::npos);
		EXPECT_NE(text.back(), ' ');

		// A draw replaces the oldest word: the seed's second word comes first.
		Random::Next();
		const std::vector<std::string> after = splitWords(narrowString(Random::ToString()));
		EXPECT_EQ(after.front(), std::to_string(1812433253u * (5489u ^ (5489u >> 30)) + 1u));
		EXPECT_EQ(std::vector<std::string>(after.begin(), after.end() - 1), std::vector<std::string>(words.begin() + 1, words.end()));
	}

	TEST(RandomTest, TextFormRestoresTheSameFutureDraws)
	{
		Random::InitSeed(77);
		for (int i = 0; i < 1000; ++i)
			Random::Next();
		const std::u16string state = Random::ToString();
		std::vector<std::uint32_t> expected;
		for (int i = 0; i < 700; ++i)
			expected.push_back(Random::Next());

		Random::InitSeed(1);
		// Any white space separates the numbers.
		std::u16string spaced = state;
		for (char16_t& unit : spaced)
			if (unit == u' ')
				unit = u'\n';
		Random::FromString(u"\t" + spaced);
		std::vector<std::uint32_t> restored;
		for (int i = 0; i < 700; ++i)
			restored.push_back(Random::Next());
		EXPECT_EQ(restored, expected);
	}

	TEST(RandomTest, BrokenTextFailsAndKeepsTheGenerator)
	{
		Random::InitSeed(99);
		const std::u16string state = Random::ToString();
		const std::u16string cases[] = {
			u"1 2 3",
			state.substr(0, state.rfind(u' ')),
			state.substr(0, 20) + u" x " + state.substr(20),
			u"99999999999 " + state,
		};
		for (const std::u16string& text : cases)
		{
			try
			{
				Random::FromString(text);
				ADD_FAILURE() << "accepted " << narrowString(text.substr(0, 40));
			}
			catch (const std::invalid_argument& error)
			{
				EXPECT_STREQ(error.what(), "input stream corrupted");
			}
			EXPECT_EQ(Random::ToString(), state);
		}
	}

	TEST(RandomTest, StateCrossesIntoAnotherProcess)
	{
		test::TempDir folder;
		Random::InitSeed(20240601);
		for (int i = 0; i < 333; ++i)
			Random::Next();
		{
			std::ofstream stateFile(folder / "state.txt", std::ios::binary);
			stateFile << toUtf8(Random::ToString());
		}
		std::ostringstream expected;
		for (int i = 0; i < 1000; ++i)
			expected << Random::Next() << '\n';
		expected << toUtf8(Random::ToString()) << '\n';

		const test::ChildResult result = test::runChild(
			{test::helperProgram("vl_test_random_child"), (folder / "state.txt").string(), (folder / "draws.txt").string(), "1000"},
			folder.Path());
		ASSERT_EQ(result.exitCode, 0);
		EXPECT_EQ(test::readFileBytes(folder / "draws.txt"), expected.str());
	}
}
