#include "engine/System/Random.h"
#include "engine/System/Uuid.h"

#include <gtest/gtest.h>

namespace vl::sys
{
	TEST(UuidTest, NameHashIsFnv1aOverTheUnitsLowByteFirst)
	{
		EXPECT_EQ(hashName(u""), 0xCBF29CE484222325ull);
		// "A" hashes the bytes 0x41, 0x00.
		std::uint64_t expected = 0xCBF29CE484222325ull;
		expected = (expected ^ 0x41) * 0x100000001B3ull;
		expected = (expected ^ 0x00) * 0x100000001B3ull;
		EXPECT_EQ(hashName(u"A"), expected);
		EXPECT_NE(hashName(u"\u4100"), hashName(u"A"));
	}

	TEST(UuidTest, IdentifiersMixTheHashWithTheDraws)
	{
		const std::uint64_t hash = hashName(u"Scene");
		// The 64-bit form keeps the second of its two draws above the hash.
		Random::InitSeed(5489);
		EXPECT_EQ(generateRandomHashUID64(u"Scene"), hash | (std::uint64_t(581869302u) << 32));
		Random::InitSeed(5489);
		EXPECT_EQ(generateRandomHashUID(u"Scene"), (3499211612u * 2u) ^ std::uint32_t(hash));

		EXPECT_EQ(generateRandomHashUID64(u"") & 0xFFFFFFFFu, 0x84222325u);
	}

	TEST(UuidTest, RepeatedNamesGiveNewIdentifiersWithTheSameHashPart)
	{
		Random::InitSeed(42);
		const std::uint64_t first = generateRandomHashUID64(u"Asset");
		const std::uint64_t second = generateRandomHashUID64(u"Asset");
		EXPECT_NE(first, second);
		EXPECT_EQ(first & 0xFFFFFFFFu, second & 0xFFFFFFFFu);
		for (const char16_t* name : {u"", u"a", u"Component", u"Bb"})
			for (int i = 0; i < 8; ++i)
				EXPECT_EQ(generateRandomHashUID(name) & 1u, hashName(name) & 1u);
	}
}
